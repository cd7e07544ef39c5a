// Go tracks: the timer tasks and the actions, on the store harness.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cue_manager/cue_manager_rig.hpp"
#include "engine/playback/go.hpp"
#include "support/recording_sink.hpp"

namespace cue_manager_test {
namespace {

// Stands in for the timecode outputs and keeps the calls in order, so a test can tell an action
// that was passed on from one that was held back.
class RecordingTimecodeOutputs final : public GoTimecode {
public:
    void start(const std::string& source, Duration at) override { starts.emplace_back(source, at); }
    void stop(const std::string& source) override { stops.push_back(source); }
    std::vector<std::pair<std::string, Duration>> starts;
    std::vector<std::string> stops;
};

// A Wait go track carries its duration in startoverride. Besides testing waits, it is a way to
// give a cue a length without any audio file.
Track wait_track(Duration d) {
    Track t;
    t.id = "w";
    GoTrack go;
    go.mode = GoAction::Wait;
    go.startoverride = d;
    t.kind = go;
    return t;
}

GoTrackEvent go_event(GoAction action, std::string target, Duration fade = {}, Duration start = {}) {
    GoTrackEvent e;
    e.action = action;
    e.target = std::move(target);
    e.fade_override = fade;
    e.start_override = start;
    // Set on each event, with or without a fade, so the stop test can show that the curve is
    // dropped when the fade is zero.
    e.fade_curve = FadeCurve::EqualPower;
    return e;
}

// Feeds one event at a time through handle_go_track against the harness's store and recording
// playback. Recorded plays and stops pile up across runs, so a test that runs several events
// either clears them or counts on the sum.
struct GoRig {
    Harness h;
    RecordingTimecodeOutputs timecode;
    void run(GoTrackEvent e) { h.run(handle_go_track(*h, std::move(e), timecode)); }
    // List indices in the order the stops were made, not sorted, so comparisons check the order
    // too.
    std::vector<std::size_t> stopped() {
        std::vector<std::size_t> out;
        for (const auto& s : h.playback.stops) out.push_back(s.index);
        return out;
    }
};

// The fraction is start over length: 30 / 120 = 0.25. A start beyond the end is held at 1.0, as
// with 200 of 120 s, and a zero length yields 0.0 instead of a division by zero.
TEST(GoTracks, StartFraction) {
    const Duration s30 = Duration::from_secs(30);
    EXPECT_EQ(go_start_fraction(s30, Duration::from_secs(120)), 0.25);
    EXPECT_EQ(go_start_fraction(Duration::from_secs(200), Duration::from_secs(120)), 1.0);
    EXPECT_EQ(go_start_fraction({}, Duration::from_secs(120)), 0.0);
    EXPECT_EQ(go_start_fraction(s30, {}), 0.0);
}

TEST(GoTracks, PlayCueStartsTheTargetAtTheFractionWithoutMovingTheSelection) {
    GoRig r;
    Cue target = make_cue("t");
    // Makes the target 120 s long, so the start override of 30 s becomes position 0.25.
    target.tracks.push_back(wait_track(Duration::from_secs(120)));
    r.h.set_cues({make_cue("a"), target});
    r.run(go_event(GoAction::PlayCue, "t", Duration::from_secs(2), Duration::from_secs(30)));
    ASSERT_EQ(r.h.playback.plays.size(), 1u);
    EXPECT_EQ(r.h.playback.plays[0].index, 1u);
    EXPECT_EQ(r.h.playback.plays[0].position, 0.25);
    ASSERT_TRUE(r.h.playback.plays[0].fade_in);
    EXPECT_EQ(r.h.playback.plays[0].fade_in->duration, Duration::from_secs(2));
    EXPECT_EQ(r.h.playback.plays[0].fade_in->curve, FadeCurve::EqualPower);
    // The first cue stays selected although the second was played.
    EXPECT_EQ(r.h.store->peek().selected_index, 0u);

    // A target that is not in the list is ignored: the count stays at the one play from before.
    r.run(go_event(GoAction::PlayCue, "missing"));
    EXPECT_EQ(r.h.playback.plays.size(), 1u);
}

// A Play Cue that would start a cue again where a play it repeats began, with no time passing
// along the go tracks that led to it (the message's at_once), is refused with one notice naming the
// circle; any other plays, and hands its at_once on. The same refusal at once again (a looping
// cue's go track at each turn) adds no notice.
TEST(GoTracks, APlayThatClosesACircleWithoutTimeIsRefused) {
    GoRig r;
    std::vector<Cue> cues{make_cue("one"), make_cue("two"), make_cue("three")};
    // The notice names cues by number and name, so these become 001, 002 and 003.
    for (std::uint32_t i = 0; i < cues.size(); ++i) cues[i].number = i + 1;
    // Only "one" gets a length. Its 120 s turn the 30 s starts in the table into 0.25, the
    // fraction the at_once entries are compared with.
    cues[0].tracks.push_back(wait_track(Duration::from_secs(120)));
    r.h.set_cues(cues);
    struct Case {
        // The plays that led here without time passing, oldest first, each with its cue and the
        // fraction it began at.
        std::vector<GoStart> at_once;
        const char* target;
        Duration start;
        const char* circle;  // the notice's circle; empty: the target plays
    };
    // Both cue and place must match. From 30 s the fraction is 0.25, which differs from an earlier
    // start at 0.0 and plays, but equals an earlier 0.25 and is refused. The circle begins at the
    // matching entry, so "three" ahead of "one" is left out of the notice.
    const Case cases[] = {
        {{{"one", 0.0}}, "one", {}, "001 one \u2192 001 one"},                    // its own cue at 0 s, from 0 s
        {{}, "one", {}, ""},                                                         // at 2 s, say, from 0 s: a vamp
        {{}, "one", Duration::from_secs(30), ""},                                    // at 60 s from 30 s
        {{{"one", 0.0}}, "one", Duration::from_secs(30), ""},                        // at 0 s from 30 s: a new place
        {{{"one", 0.25}}, "one", Duration::from_secs(30), "001 one \u2192 001 one"},  // at 30 s of a play from 30 s
        {{{"one", 0.0}, {"two", 0.0}}, "one", {}, "001 one \u2192 002 two \u2192 001 one"},
        {{{"three", 0.0}, {"one", 0.0}, {"two", 0.0}}, "one", {}, "001 one \u2192 002 two \u2192 001 one"},
        {{{"one", 0.0}, {"two", 0.0}}, "three", {}, ""},                             // not of the chain
    };
    for (const Case& c : cases) {
        r.h.playback.plays.clear();
        // Emptied for each case, since several cases expect the same text and a notice still
        // standing would keep the next one from being added.
        r.h.store->notifications().write({});
        GoTrackEvent event = go_event(GoAction::PlayCue, c.target, {}, c.start);
        // The event comes from the go track of the cue started last, so the source is the end of
        // the chain; with an empty chain it is "one" by itself.
        event.source_cue = c.at_once.empty() ? "one" : c.at_once.back().cue;
        event.at_once = c.at_once;
        r.run(event);
        const std::string what = fmt::format("{} at {}s, {} before", c.target, c.start.as_secs_f64(), c.at_once.size());
        if (*c.circle == '\0') {
            ASSERT_EQ(r.h.playback.plays.size(), 1u) << what;
            EXPECT_EQ(r.h.playback.plays[0].at_once, c.at_once) << what << ": handed on";
            EXPECT_TRUE(r.h.store->peek().notifications.empty()) << what;
            continue;
        }
        EXPECT_TRUE(r.h.playback.plays.empty()) << what;
        ASSERT_EQ(r.h.store->peek().notifications.size(), 1u) << what;
        EXPECT_EQ(r.h.store->peek().notifications.back().text,
                  std::string("Cue 001 one not started again: go tracks play it in a circle (") + c.circle +
                      ") with no time passing")
            << what;
        // The same event again, this time without clearing the notices: still refused, but the
        // existing notice is enough.
        r.run(event);
        EXPECT_TRUE(r.h.playback.plays.empty()) << what;
        EXPECT_EQ(r.h.store->peek().notifications.size(), 1u) << what << ": said once";
    }
}

// A zero fade arrives as no fade and no curve at all, which leaves the choice to the playback
// side; a 3 s fade is passed on with its curve. The indices 1 and 0 follow the order of the
// events.
TEST(GoTracks, StopsPassTheFadeOnlyWhenThereIsOne) {
    GoRig r;
    r.h.set_cues({make_cue("a"), make_cue("b")});
    r.run(go_event(GoAction::StopCue, "b"));
    r.run(go_event(GoAction::StopCue, "a", Duration::from_secs(3)));
    ASSERT_EQ(r.h.playback.stops.size(), 2u);
    EXPECT_EQ(r.h.playback.stops[0].index, 1u);
    EXPECT_EQ(r.h.playback.stops[0].fade, std::nullopt);
    EXPECT_EQ(r.h.playback.stops[0].curve, std::nullopt);
    EXPECT_EQ(r.h.playback.stops[1].fade, Duration::from_secs(3));
    EXPECT_EQ(r.h.playback.stops[1].curve, FadeCurve::EqualPower);
}

// The list is a 0, locked 1, target 2, d 3, e 4. Stopping all but the target therefore leaves out
// 1 and 2.
TEST(GoTracks, StopAllSparesTheTargetAndLockedCuesInListOrder) {
    GoRig r;
    std::vector<Cue> cues{make_cue("a"), make_cue("locked"), make_cue("target"), make_cue("d"), make_cue("e")};
    cues[1].locked = true;
    r.h.set_cues(cues);
    r.run(go_event(GoAction::StopAllCues, "target"));
    EXPECT_EQ(r.stopped(), (std::vector<std::size_t>{0, 3, 4}));

    r.h.playback.stops.clear();
    // Only cues ahead of "d" are stopped, and "d" itself is not. The locked cue is passed over
    // here as well, while "target" has no special standing now.
    r.run(go_event(GoAction::StopAllCuesBefore, "d"));
    EXPECT_EQ(r.stopped(), (std::vector<std::size_t>{0, 2}));
    r.h.playback.stops.clear();
    // Nothing comes before the first cue, so nothing is stopped.
    r.run(go_event(GoAction::StopAllCuesBefore, "a"));
    EXPECT_TRUE(r.stopped().empty());
    // With an unknown target there is no boundary in the list, and each unlocked cue is stopped.
    // The record needs no clearing first, as the run before added nothing.
    r.run(go_event(GoAction::StopAllCuesBefore, "missing"));
    EXPECT_EQ(r.stopped(), (std::vector<std::size_t>{0, 2, 3, 4}));
}

// The ids are taken in the order given, not in list order: "c" at 2, then "a" at 0. An id that no
// longer names a cue is skipped and the rest still get their turn.
TEST(GoTracks, StopCuesInOrderLooksEachCueUpWhenItsTurnComes) {
    GoRig r;
    r.h.set_cues({make_cue("a"), make_cue("b"), make_cue("c")});
    r.h.run(stop_cues_in_order(*r.h, {"c", "gone", "a"}, {}, FadeCurve::Linear));
    EXPECT_EQ(r.stopped(), (std::vector<std::size_t>{2, 0}));
}

TEST(GoTracks, SelectCueAndStopLoop) {
    GoRig r;
    r.h.set_cues({make_cue("a"), make_cue("b")});
    r.run(go_event(GoAction::SelectCue, "b"));
    EXPECT_EQ(r.h.store->peek().selected_index, 1u);
    // The sequence number rises with a selection that found its cue; an unknown target leaves it
    // at 1.
    EXPECT_EQ(r.h.store->peek().go_select_seq, 1u);
    r.run(go_event(GoAction::SelectCue, "missing"));
    EXPECT_EQ(r.h.store->peek().go_select_seq, 1u);

    // Writes a looping entry straight into the store, as no real play runs in this harness.
    r.h.store->field(&GlobalStore::live_playback, StoreField::live_playback).update([](LivePlayback& t) {
        t.live_cues["b"].looping = true;
    });
    r.run(go_event(GoAction::StopLoop, "b"));
    EXPECT_FALSE(r.h.store->peek().live_playback.live_cues.at("b").looping);
    // Looking the cue up with operator[] would create an empty live entry; the next check makes
    // sure none appears.
    r.run(go_event(GoAction::StopLoop, "a"));  // not live: nothing
    EXPECT_FALSE(r.h.store->peek().live_playback.live_cues.contains("a"));
}

TEST(GoTracks, TimecodeActionsOnlyReachRemoteControlledOutputs) {
    test_support::RecordedLog log;
    GoRig r;
    // Each source fails at most one condition: "cue" has the wrong control, "input" is remote
    // controlled but is an input. "missing" is not in the list at all.
    std::vector<TimecodeSource> sources(3);
    sources[0].id = "remote";
    sources[0].control = TimecodeControl::Remote;
    sources[1].id = "cue";
    sources[1].control = TimecodeControl::CueTriggered;
    sources[2].id = "input";
    sources[2].control = TimecodeControl::Remote;
    sources[2].kind = TimecodeKind::Input;
    r.h.store->project().update([&](project::Project& p) { p.timecodes = sources; });
    r.run(go_event(GoAction::TimecodeStart, "remote", {}, Duration::from_secs(10)));
    r.run(go_event(GoAction::TimecodeStop, "remote"));
    EXPECT_EQ(r.timecode.starts, (std::vector<std::pair<std::string, Duration>>{{"remote", Duration::from_secs(10)}}));
    EXPECT_EQ(r.timecode.stops, std::vector<std::string>{"remote"});
    // None of the three reaches the outputs, so the record keeps the single start from above.
    for (const char* id : {"cue", "input", "missing"}) r.run(go_event(GoAction::TimecodeStart, id));
    EXPECT_EQ(r.timecode.starts.size(), 1u);
    EXPECT_TRUE(log->contains(core::log::Level::Warn, "go track targets a timecode source that is not remote controlled"));
}

// Time is traced from zero: the first timer is due at 1 s, the stopped one at 2 s, and the wait
// ends at 10 s.
TEST(GoTracks, TimersSendTheirMessageWhenDueAndAWaitKeepsItsCueAlive) {
    Harness h;
    auto [tx, rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    TrackTimers timers(h.executor, tx);
    Track play;
    play.id = "p";
    GoTrack go;
    go.mode = GoAction::PlayCue;
    go.target = "x";
    play.kind = go;
    const std::vector<GoStart> at_once{{"a", 0.0}, {"c", 0.5}};
    TimerTask fire = timers.start_track_timer("c", play, Duration::from_secs(1), at_once);
    TimerTask wait = timers.start_track_timer("c", wait_track(Duration::from_secs(10)), {}, {});
    TimerTask stopped = timers.start_track_timer("c", play, Duration::from_secs(2), {});
    // One millisecond short of the first moment, so nothing may have been sent yet.
    h.settle(999ms);
    EXPECT_FALSE(rx.try_recv());
    // Letting go of the handle cancels the timer. Otherwise its message would turn up at 2 s and
    // fail the check made at 6 s.
    stopped.reset();  // the cue stopped before this one's moment
    h.settle(1ms);
    auto event = rx.try_recv();
    ASSERT_TRUE(event);
    EXPECT_EQ(std::get<GoTrackEvent>(*event).target, "x");
    EXPECT_EQ(std::get<GoTrackEvent>(*event).source_cue, "c") << "the cue whose go track it is";
    // The chain given to the timer travels with the message unchanged; the handler needs it to
    // recognise a circle.
    EXPECT_EQ(std::get<GoTrackEvent>(*event).at_once, at_once);
    EXPECT_TRUE(fire->is_finished());
    h.settle(5s);
    EXPECT_FALSE(rx.try_recv());
    // At 6 s the wait still runs. Its task finishes at 10 s and sends no message, since its whole
    // effect is to last that long.
    EXPECT_FALSE(wait->is_finished());
    h.settle(4s);
    EXPECT_TRUE(wait->is_finished());
    EXPECT_FALSE(rx.try_recv());
}

TEST(GoTracks, AClosedEventChannelIsLogged) {
    test_support::RecordedLog log;
    Harness h;
    auto [tx, rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    { auto gone = std::move(rx); }
    // The receiver was moved into a scope that has already closed, so it is destroyed while the
    // sender is still at hand. The task then finds the channel closed and has to report it in the
    // log and finish normally.
    GoTrack go;
    go.mode = GoAction::StopCue;
    h.run(go_track_timer_task(go, {}, {}, tx));
    EXPECT_TRUE(log->contains(core::log::Level::Error, "Failed to send GoTrack message"));
}

}  // namespace
}  // namespace cue_manager_test
