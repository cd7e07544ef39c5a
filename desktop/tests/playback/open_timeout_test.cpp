// Opening files at play time: a track due within 60 s of the start point (60 s included) opens
// now and later ones are left to the deferred path; an open that hangs is given up after 10 s
// with a log line and a notice, a backup twin's without a word; the play's fade-in override goes
// to the audio tracks that start first.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "playback_rig.hpp"
#include "support/recording_sink.hpp"

namespace playback_test {
namespace {

using engine::Trigger;
using namespace std::chrono_literals;

// File opens that hang on the pool, as on a stalled network share, until the gate is dropped. (A
// FIFO does not: the reader refuses anything but a regular file without waiting.) The blocked
// opens must end before the rig joins its pool, so declare the gate after the rig.
class HangingOpens {
public:
    HangingOpens() = default;
    HangingOpens(const HangingOpens&) = delete;
    ~HangingOpens() {
        {
            std::lock_guard lock(state_->mutex);
            state_->open = true;
        }
        state_->changed.notify_all();
    }
    playback::TrackFileOpener opener() const {
        return [state = state_](const playback::TrackFileOpenJob&) -> std::optional<playback::OpenedTrack> {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->open; });
            return std::nullopt;
        };
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

std::size_t timed_out_lines(test_support::RecordingSink& log, const std::string& path) {
    std::size_t n = 0;
    for (const auto& line : log.lines()) {
        if (line.text != "audio file open timed out") continue;
        EXPECT_EQ(line.level, core::log::Level::Error);
        std::string fields;
        for (const auto& f : line.fields) fields += f.name + "=" + f.value + " ";
        EXPECT_EQ(fields, "track=slow path=" + path + " ");
        ++n;
    }
    return n;
}

TEST(OpenTimeout, AHangingOpenIsGivenUpAtTenSecondsAndOnlyThePrimarySaysSo) {
    for (const bool twin : {false, true}) {
        SCOPED_TRACE(twin ? "with a backup twin" : "without a twin");
        test_support::RecordedLog log;
        Rig rig;
        const HangingOpens hanging;
        rig.manager.open_track_file = hanging.opener();
        rig.add_device("A");
        if (twin) {
            rig.add_device("B");
            rig.output("A").backup = "out-B";  // the twin's open on B hangs as well
        }
        const auto track = rig.audio_track("slow", "A", 1.0);
        const std::string path = track.audio()->path;
        rig.add_cue("c1", {track});

        auto play = rig.spawn_play(0);
        rig.settle();
        rig.advance(9999ms);
        rig.settle();
        EXPECT_FALSE(play.is_finished()) << "given up before 10 s";
        EXPECT_EQ(timed_out_lines(*log, path), 0u);

        rig.advance(1ms);
        rig.drive([&] { return play.is_finished(); });
        ASSERT_TRUE(play.is_finished()) << "the play to go on once the opens were given up";
        EXPECT_EQ(timed_out_lines(*log, path), 1u);
        EXPECT_EQ(rig.store.notifications,
                  (std::vector<std::pair<std::uint8_t, std::string>>{{2, "Audio file took too long to open: Track slow"}}));
    }
}

TEST(OpenTimeout, TracksDueWithinSixtySecondsOpenNowLaterOnesAreDeferred) {
    struct Case {
        const char* what;
        Duration delay;
        bool single_track;
        bool deferred;
    };
    const std::vector<Case> cases{
        {"due at 60 s exactly", Duration::from_secs(60), false, false},
        {"due 1 ms after 60 s", Duration::from_millis(60'001), false, true},
        {"a one-track preview due at 120 s", Duration::from_secs(120), true, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.add_device("A");
        rig.add_cue("c1", {rig.audio_track("t", "A", 1.0, Trigger::ImmediateWithDelay, c.delay)});
        playback::PlayScope scope;
        if (c.single_track) scope.single_track = 0;
        rig.play(0, 0.0, playback::PlayMode::Operator, scope);
        const auto& state = rig.store.live.live_cues.at("c1").tracks.at("t").shared;
        ASSERT_TRUE(state) << c.what;
        EXPECT_EQ(rig.manager.deferred_ids.contains(state->id), c.deferred) << c.what;
    }
}

TEST(OpenTimeout, TheFadeInOverrideGoesToEveryAudioTrackThatStartsFirst) {
    Rig rig;
    rig.add_device("A");
    auto first = rig.audio_track("first", "A", 4.0);
    auto tie = rig.audio_track("tie", "A", 4.0);
    tie.audio()->fadein = Duration::from_millis(500);
    auto later = rig.audio_track("later", "A", 4.0, Trigger::ImmediateWithDelay, Duration::from_secs(2));
    later.audio()->fadein = Duration::from_secs(1);
    later.audio()->fadeincurve = engine::FadeCurve::EqualPower;
    rig.add_cue("c1", {first, tie, later});
    playback::PlayScope scope;
    scope.fade_in_override = std::pair{Duration::from_secs(3), engine::FadeCurve::Linear};
    rig.play(0, 0.0, playback::PlayMode::Operator, scope);

    const auto& tracks = rig.store.live.live_cues.at("c1").tracks;
    struct Want {
        const char* id;
        std::uint64_t fade_in;
        engine::FadeCurve curve;
    };
    for (const Want& w : {Want{"first", 3 * 48000, engine::FadeCurve::Linear}, Want{"tie", 3 * 48000, engine::FadeCurve::Linear},
                          Want{"later", 48000, engine::FadeCurve::EqualPower}}) {
        const auto& state = tracks.at(w.id).shared;
        ASSERT_TRUE(state) << w.id;
        EXPECT_EQ(state->fade_in, w.fade_in) << w.id;
        EXPECT_EQ(state->fade_in_curve, w.curve) << w.id;
    }
}

}  // namespace
}  // namespace playback_test
