// Deleting a track that sounds, through the real playback manager on a virtual device: the track
// fades out over the stop-fade settings instead of being cut, and the rest of its cue plays on;
// the port's stop of one track on its own live table.
#include <gtest/gtest.h>

#include "edits_rig.hpp"
#include "engine/playback/track_state.hpp"
#include "engine/state/play_gate.hpp"
#include "runtime/time.hpp"
#include "state/manager_play_rig.hpp"

namespace edits_test {
namespace {

struct SoundingDelete : ::testing::Test, ManagerPlayRig {
    SoundingDelete() {
        // 100 ms, linear: far from the default second on an equal-power curve.
        (*h).settings().update([](settings::Settings& s) {
            s.stop_fade_out_time = core::Duration::from_millis(100);
            s.stop_fade_curve = FadeCurve::Linear;
            s.play_cue_min_interval_ms = 0;
        });
    }
};

TEST_F(SoundingDelete, TheDeletedTrackFadesOutOverTheStopFadeAndTheRestPlaysOn) {
    struct Case {
        const char* name;
        std::optional<std::size_t> preview;
        float rest;  // what still sounds once the deleted track is gone
    };
    const Case cases[] = {
        {"as part of its cue", std::nullopt, 0.125f},
        {"as a preview", 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.set_cues({cue_with("c1", {constant_track("t1", 10.0, 0.25), constant_track("t2", 10.0, 0.125)})});
        PlayOptions options;
        options.preview_track = c.preview;
        ASSERT_TRUE(check_cue_playable(*h, 0, false));
        drive(start_cue_play(*h, 0, options));
        device.render(4800);
        ASSERT_NEAR(device.heard.back(), c.rest + 0.25f, 0.01f) << "playing before the deletion";

        drive(remove_cue_track(*h, "c1", "t1"));
        EXPECT_EQ(names(*h), "t2");
        const auto& entry = (*h).peek().live_playback.live_cues.at("c1");
        EXPECT_FALSE(entry.tracks.contains("t1"));
        EXPECT_EQ(entry.tracks.contains("t2"), !c.preview);

        const std::size_t stopped_at = device.heard.size();
        device.render(9600);
        // Halfway through the 4800-frame fade (the stop is taken up at the next block).
        EXPECT_NEAR(device.heard[stopped_at + 2400], c.rest + 0.125f, 0.02f) << "faded, not cut";
        EXPECT_GE(device.heard[stopped_at + 256], c.rest + 0.2f);
        EXPECT_NEAR(device.heard[stopped_at + 5400], c.rest, 0.001f) << "the fade is over after 100 ms";
        EXPECT_NEAR(device.heard.back(), c.rest, 0.001f);

        drive(stop_all_under_lock(*h));
        device.render(9600);
        ASSERT_EQ(device.heard.back(), 0.0f);
        device.heard.clear();
    }
}

// Both keys of the track leave the table (the previous iteration of a crossfaded loop, and the
// play or preview), a go or control track's timer is aborted, and the rest of the entry stays.
TEST_F(SoundingDelete, AStopOfOneTrackClearsItsKeysAndLeavesTheRest) {
    struct Ended {
        std::shared_ptr<bool> flag;
        ~Ended() { *flag = true; }
    };
    auto timer_ended = std::make_shared<bool>(false);
    auto timer = [](std::shared_ptr<bool> flag) -> runtime::Task<void> {
        Ended ended{std::move(flag)};
        co_await runtime::sleep(std::chrono::hours(1));
    };
    playback::LivePlayback live;
    auto& entry = live.live_cues["c1"];
    for (const char* key : {"t#prev", "t", "u"}) {
        playback::LiveTrack row;
        row.kind = playback::LiveTrackKind::Sounding;
        row.shared = std::make_shared<playback::TrackState>();
        entry.tracks[key] = row;
        live.track_cues[key] = "c1";
    }
    entry.tracks["g"].kind = playback::LiveTrackKind::Timer;
    live.track_cues["g"] = "c1";
    live.timer_tasks["g"] = std::make_shared<runtime::JoinHandle<void>>(h.executor.spawn(timer(timer_ended)));
    (*h).field(&GlobalStore::live_playback, StoreField::live_playback).write(live);
    h.settle();

    const auto keys = [&] {
        std::string out;
        for (const auto& [key, row] : (*h).peek().live_playback.live_cues.at("c1").tracks) out += key + " ";
        out += "/ ";
        for (const auto& [key, cue] : (*h).peek().live_playback.track_cues) out += key + " ";
        return out;
    };
    const auto stop = [&](const char* cue, const char* track) {
        TrackStopRequest request{cue, track, std::nullopt, std::nullopt};
        drive(port->stop_track(*h, std::move(request)));
    };
    stop("c1", "t");
    EXPECT_EQ(keys(), "g u / g u ");
    const std::uint64_t writes = (*h).root().write_mark();
    stop("c2", "u");
    EXPECT_EQ((*h).root().write_mark(), writes) << "another cue's track: nothing to write";
    stop("c1", "g");
    h.settle();
    EXPECT_EQ(keys(), "u / u ");
    EXPECT_TRUE((*h).peek().live_playback.timer_tasks.empty());
    EXPECT_TRUE(*timer_ended) << "the timer was aborted";
}

}  // namespace
}  // namespace edits_test
