/*
 * Sends remote-control requests to a main-window desk built for each case and checks the yes or no
 * that comes back together with the effects on playback, settings, outputs and the log. ask starts
 * the action with the sending half of a oneshot channel and lets the event loop run; answered then
 * polls the receiving half without blocking, so an empty result means that no reply has been given
 * yet. Time comes from the desk's own clock, which the tests move by hand to pass the repeat
 * guard's interval.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "main_window_harness.hpp"
#include "support/recording_sink.hpp"
#include "ui/windows/main/log_target.hpp"
#include "ui/windows/main/remote_actions.hpp"

namespace main_window_test {
namespace {

using std::chrono::milliseconds;

// Starts the action as the event loop does and gives the requester's side of the reply.
runtime::oneshot::Receiver<bool> ask(Desk& desk, remote_protocol::RemoteAction action) {
    // The sending half goes to the action and the receiving half stays here, so the test sees just
    // what a requester would see.
    auto [reply, answer] = runtime::oneshot::channel<bool>();
    desk.scope.spawn(ui::run_remote_action(desk.store(), std::move(action),
                                           std::make_shared<runtime::oneshot::Sender<bool>>(std::move(reply))));
    // Runs the action until it is done or has to wait. A caller can therefore look at the reply
    // straight after ask, and an action held up by a busy lock still lets ask return, with the
    // reply pending.
    desk.h.settle();
    return std::move(answer);
}

// The answer if one was given.
std::optional<bool> answered(runtime::oneshot::Receiver<bool>& answer) { return answer.try_recv(); }

Output output(std::string id, double volume) {
    Output o;
    o.id = std::move(id);
    o.volume = volume;
    return o;
}

// A show with something for each action to work on: "a" is already finished, so a reset has a mark
// to clear, and output "o1" starts at 0.5, the value the table test expects to find untouched.
struct RemoteShow : Desk {
    RemoteShow() {
        Cue played = make_cue("a");
        played.finished = true;
        h.set_cues({played, make_cue("b")});
        store().project().update([](project::Project& p) { p.outputs = {output("o1", 0.5)}; });
    }
};

TEST(RemoteActions, AnswersAndEffects) {
    struct Case {
        const char* name;
        remote_protocol::RemoteAction action;
        bool answer;
        // What reached playback, empty when the request must stop before it.
        std::string playback;
        std::string line;  // the INFO record, empty for none
    };
    // A seek to an unknown cue is expected under the wording of play, as it shares that log line.
    // In the forged id the raw string holds a backslash and an n, two characters, while the id
    // itself holds a real line break: the record must show it escaped and stay on one line.
    const Case cases[] = {
        {"play a known cue", remote_protocol::PlayCue{"b"}, true, "play b", ""},
        {"play an unknown cue", remote_protocol::PlayCue{"nope"}, false, "", "remote: play with unknown cue id nope"},
        {"ids match byte for byte", remote_protocol::PlayCue{"B"}, false, "", "remote: play with unknown cue id B"},
        {"seek an unknown cue", remote_protocol::SeekCue{"x", 0.5}, false, "", "remote: play with unknown cue id x"},
        {"an id cannot forge a log line", remote_protocol::PlayCue{"x\n2026-12-28T08:00:00Z ERROR forged"}, false, "",
         R"(remote: play with unknown cue id x\n2026-12-28T08:00:00Z ERROR forged)"},
        {"stop a known cue", remote_protocol::StopCue{"a"}, true, "stop a", ""},
        {"stop an unknown cue", remote_protocol::StopCue{"nope"}, false, "", "remote: stop_cue with unknown cue id nope"},
        {"stop all spares the protected cues", remote_protocol::StopAll{}, true, "stop-all", ""},
        {"set the volume of an unknown output", remote_protocol::SetOutputVolume{"o9", 0.3}, false, "",
         "remote: set_output_volume with unknown output id o9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::RecordedLog log;
        // A new desk for each case, so that playback starts out empty and no earlier request can
        // bring the repeat guard into play.
        RemoteShow desk;
        auto answer = ask(desk, c.action);
        EXPECT_EQ(answered(answer), std::optional<bool>(c.answer));
        EXPECT_EQ(desk.playback(), c.playback);
        std::vector<std::string> lines;
        for (const auto& line : log->lines()) {
            // Other targets may log too, so only this window's records are kept. Comparing the
            // whole list then also catches a surplus line.
            if (line.target == ui::log_target) lines.push_back(line.text);
        }
        EXPECT_EQ(lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
        // No case here may move the volume, above all not the one that names the unknown output
        // "o9".
        EXPECT_EQ(desk.store().peek().project.outputs[0].volume, 0.5);
    }
}

// A client may send an id of any length: the log line quotes the start of it, marked as cut.
TEST(RemoteActions, AHugeUnknownIdGivesAShortLine) {
    // 2 * 1024 * 1024 is 2097152, the byte count the shortened line has to state.
    const std::string id(2 * 1024 * 1024, 'x');
    const remote_protocol::RemoteAction actions[] = {remote_protocol::PlayCue{id}, remote_protocol::StopCue{id},
                                               remote_protocol::SetOutputVolume{id, 0.3}};
    for (const auto& action : actions) {
        test_support::RecordedLog log;
        RemoteShow desk;
        auto answer = ask(desk, action);
        EXPECT_EQ(answered(answer), std::optional<bool>(false));
        std::vector<std::string> lines;
        for (const auto& line : log->lines()) {
            if (line.target == ui::log_target) lines.push_back(line.message);
        }
        // Must stop the test on failure, since the next checks index the first line.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_LT(lines[0].size(), 1024u);
        // The x's right before the ellipsis show that the id itself was cut, and the count is that
        // of the whole id, not of the quoted part. A failure prints 200 bytes at most, so a line
        // that was not shortened does not flood the output.
        EXPECT_TRUE(lines[0].ends_with("xxx\u2026 (2097152 bytes in all)")) << lines[0].substr(0, 200);
    }
}

TEST(RemoteActions, SeekPositionsAndOutputVolumesAreClamped) {
    struct Case {
        double asked;
        double applied;
    };
    // Out-of-range values are applied at the nearest limit and answered yes, not refused: -0.5
    // becomes 0.0 and 2.0 becomes 1.0. All the expected values are exact in binary, so plain
    // equality is enough.
    for (const Case c : {Case{-0.5, 0.0}, Case{0.25, 0.25}, Case{2.0, 1.0}}) {
        SCOPED_TRACE(c.asked);
        RemoteShow seek;
        auto answer = ask(seek, remote_protocol::SeekCue{"a", c.asked});
        EXPECT_EQ(answered(answer), std::optional<bool>(true));
        ASSERT_EQ(seek.h.playback.plays.size(), 1u);
        EXPECT_EQ(seek.h.playback.plays[0].position, c.applied);

        RemoteShow volume;
        auto set = ask(volume, remote_protocol::SetOutputVolume{"o1", c.asked});
        EXPECT_EQ(answered(set), std::optional<bool>(true));
        EXPECT_EQ(volume.store().peek().project.outputs[0].volume, c.applied);
    }
    RemoteShow none;
    // With the outputs gone, "o1" is an unknown id like any other and gets a no.
    none.store().project().update([](project::Project& p) { p.outputs.clear(); });
    auto answer = ask(none, remote_protocol::SetOutputVolume{"o1", 0.5});
    EXPECT_EQ(answered(answer), std::optional<bool>(false));
}

TEST(RemoteActions, TheEarlierOfTwoCuesSharingAnIdPlays) {
    Desk desk;
    // The "x" in front puts the two duplicates at 1 and 2, so index 1 can be neither a default of
    // 0 nor the later twin.
    desk.h.set_cues({make_cue("x"), make_cue("dup"), make_cue("dup")});
    auto answer = ask(desk, remote_protocol::PlayCue{"dup"});
    EXPECT_EQ(answered(answer), std::optional<bool>(true));
    ASSERT_EQ(desk.h.playback.plays.size(), 1u);
    EXPECT_EQ(desk.h.playback.plays[0].index, 1u);
    EXPECT_EQ(desk.store().selected_index().peek(), 0u) << "a remote play leaves the selection alone";
}

TEST(RemoteActions, ResetAndTogglesAnswerYesAndSaveTheSettings) {
    RemoteShow desk;
    auto reset = ask(desk, remote_protocol::ResetPlayedCues{});
    EXPECT_EQ(answered(reset), std::optional<bool>(true));
    EXPECT_FALSE(desk.store().cues().peek()[0].finished);

    // The starting values are read, not assumed, so the test holds whatever the defaults are.
    const bool multiplay = desk.store().settings().peek().multiplay;
    const bool select_next = desk.store().settings().peek().select_next_cue_on_play;
    auto first = ask(desk, remote_protocol::ToggleMultiplay{});
    EXPECT_EQ(desk.store().settings().peek().multiplay, !multiplay);
    // The second toggle brings multiplay back to its starting value. The check after the first one
    // is what proves that it flipped at all.
    auto second = ask(desk, remote_protocol::ToggleMultiplay{});
    auto third = ask(desk, remote_protocol::ToggleSelectNextOnPlay{});
    EXPECT_EQ(answered(first), std::optional<bool>(true));
    EXPECT_EQ(answered(second), std::optional<bool>(true));
    EXPECT_EQ(answered(third), std::optional<bool>(true));
    EXPECT_EQ(desk.store().settings().peek().multiplay, multiplay);
    EXPECT_EQ(desk.store().settings().peek().select_next_cue_on_play, !select_next);
    // One save for each of the three toggles, including the one that restored the old value.
    EXPECT_EQ(desk.h.saved_settings.size(), 3u);
}

// The repeat guard: plays and stops within the minimum interval of the last accepted one are
// refused, a pad's pinned cue excepted. A refused stop is answered no: the remote must not show
// a stop that did not happen.
TEST(RemoteActions, TheRepeatGuardAnswersNoToPlaysAndStops) {
    test_support::RecordedLog log;
    Desk desk;
    Cue pinned = make_cue("p");
    pinned.pinned = true;
    desk.h.set_cues({make_cue("a"), pinned});
    // With 500 ms the timeline is: play at 0 accepted, play and stop at 200 refused, pad play at
    // 200 accepted, seek at 400 refused, stop at 500 accepted.
    desk.store().settings().update([](settings::Settings& s) { s.play_cue_min_interval_ms = 500; });

    auto first = ask(desk, remote_protocol::PlayCue{"a"});
    EXPECT_EQ(answered(first), std::optional<bool>(true));
    desk.h.clock.advance(milliseconds(200));
    auto again = ask(desk, remote_protocol::PlayCue{"a"});
    EXPECT_EQ(answered(again), std::optional<bool>(false));
    auto stop = ask(desk, remote_protocol::StopCue{"a"});
    EXPECT_EQ(answered(stop), std::optional<bool>(false));
    // The cue is pinned and the request carries the pad mark, so both sides of the exception are
    // present.
    auto pad = ask(desk, remote_protocol::PlayCue{"p", true});
    EXPECT_EQ(answered(pad), std::optional<bool>(true)) << "a pinned pad cue skips the guard";
    desk.h.clock.advance(milliseconds(200));
    auto still = ask(desk, remote_protocol::SeekCue{"a", 0.5, false});
    EXPECT_EQ(answered(still), std::optional<bool>(false)) << "measured from the last play that was not a pad's";
    desk.h.clock.advance(milliseconds(100));
    // Exactly 500 ms after the first play, which no longer counts as within the interval. Had the
    // pad's play or a refused request restarted the interval at 200, only 300 ms would have passed
    // and this stop would be refused.
    auto later = ask(desk, remote_protocol::StopCue{"a"});
    EXPECT_EQ(answered(later), std::optional<bool>(true));
    // Refused requests leave no trace here: only the three accepted ones reached playback.
    EXPECT_EQ(desk.playback(), "play a, play p, stop a");
    // The log says why the remote's play and stop did nothing.
    for (const char* request : {"play", "stop"}) {
        const std::string line = std::string("remote: ") + request +
                                 " of cue a refused, within the play interval (500 ms) of the last play or stop";
        EXPECT_TRUE(log->contains(core::log::Level::Warn, line)) << line;
    }
}

// A port that lets the test see what the requester had been told when the play reached it.
class ObservedPlayback final : public PlaybackPort {
public:
    // Called without a check, and an empty std::function throws, so a test has to set it before
    // any play reaches this port.
    std::function<void()> on_play;
    // Handed out as the playback lock, so a test can hold it and stand in for a play that is still
    // routing.
    runtime::Mutex lock;
    int stops = 0;
    int stop_alls = 0;
    runtime::Task<void> schedule_cue_playback(AppStore&, PlayRequest) override {
        on_play();
        co_return;
    }
    runtime::Task<void> stop_cue(AppStore&, StopRequest) override {
        ++stops;
        co_return;
    }
    runtime::Task<void> stop_all_cues(AppStore&, StopAllRequest) override {
        ++stop_alls;
        co_return;
    }
    runtime::Task<void> stop_track(AppStore&, TrackStopRequest) override { co_return; }
    runtime::Mutex& playback_lock() override { return lock; }
};

TEST(RemoteActions, APlayIsAnsweredBeforeItStartsAStopAfterItIsDone) {
    RemoteShow desk;
    ObservedPlayback port;
    desk.store().services().playback = &port;

    // ask would return the receiver only after the play had run, too late for on_play to look at
    // it. So the channel is made here and the receiver put in place before the action starts.
    std::optional<runtime::oneshot::Receiver<bool>> answer;
    std::optional<bool> told_when_played;
    port.on_play = [&] { told_when_played = answered(*answer); };
    auto [reply, receiver] = runtime::oneshot::channel<bool>();
    answer.emplace(std::move(receiver));
    desk.scope.spawn(ui::run_remote_action(desk.store(), remote_protocol::PlayCue{"a"},
                                           std::make_shared<runtime::oneshot::Sender<bool>>(std::move(reply))));
    desk.h.settle();
    // The value was taken from the channel inside on_play, so a yes here means that the reply was
    // sent before playback was called. A later reply would leave this empty.
    EXPECT_EQ(told_when_played, std::optional<bool>(true));

    // While the playback lock is busy (another play is routing), the stops wait and say nothing.
    desk.h.clock.advance(milliseconds(600));
    auto busy = port.lock.try_lock();
    ASSERT_TRUE(busy.owns_lock());
    auto stop = ask(desk, remote_protocol::StopCue{"a"});
    auto all = ask(desk, remote_protocol::StopAll{});
    // Empty is not the same as false: the stop is neither refused nor confirmed while it waits for
    // the lock.
    EXPECT_EQ(answered(stop), std::nullopt);
    EXPECT_EQ(answered(all), std::nullopt);
    // The port has not been called either, so the wait comes before the stop and not after it.
    EXPECT_EQ(port.stops + port.stop_alls, 0);
    busy.unlock();
    // Unlocking alone runs nothing; the waiting actions take the lock and finish in this settle.
    desk.h.settle();
    EXPECT_EQ(port.stops, 1);
    EXPECT_EQ(port.stop_alls, 1);
    EXPECT_EQ(answered(stop), std::optional<bool>(true));
    EXPECT_EQ(answered(all), std::optional<bool>(true));
}

}  // namespace
}  // namespace main_window_test
