// Deleting a track that sounds, through the real playback manager on a virtual device: the track
// fades out over the stop-fade settings instead of being cut, and the rest of its cue plays on.
#include <gtest/gtest.h>

#include "edits_rig.hpp"
#include "engine/state/play_gate.hpp"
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

}  // namespace
}  // namespace edits_test
