// The Edit Cue window's play commands through the real playback manager on a virtual device: the
// cue row's toggle and its play from a sought position, the track list's preview toggle and a
// track played from a position. Each track is 2 s at one level then 2 s at another, so the first
// frame heard tells where the play started.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "engine/state/global_store.hpp"
#include "engine/state/play_gate.hpp"
#include "state/manager_play_rig.hpp"
#include "ui/windows/edit_cue/play_commands.hpp"

namespace {

namespace edit_cue = tolvane::ui::windows::edit_cue;
using namespace state_test;

struct EditCueSound : ::testing::Test, ManagerPlayRig {
    EditCueSound() {
        (*h).settings().update([](settings::Settings& s) {
            s.stop_fade_out_time = core::Duration::from_millis(20);
            s.play_cue_min_interval_ms = 0;
        });
        Cue cue = make_cue("c1");
        cue.tracks = {step_track("t1", 0.25, 0.5), step_track("t2", 0.125, 0.25)};
        h.set_cues({cue});
    }

    // 2 s at `first`, then 2 s at `second`, on output A from the cue's start.
    Track step_track(const std::string& id, double first, double second) {
        Track track = constant_track(id, 4.0, 0.0);
        playback_test::write_steps_wav(track.audio()->path, 48000, {{96000, first}, {96000, second}});
        return track;
    }

    // The level of the sound rendered from now on, 50 ms after it begins (past the start's
    // de-click ramp, still well inside the step it began in); none while silent.
    std::optional<float> first_heard(std::size_t frames = 9600) {
        constexpr std::ptrdiff_t past_ramp = 2400;
        const std::size_t from = device.heard.size();
        device.render(frames);
        const auto it = std::find_if(device.heard.begin() + static_cast<std::ptrdiff_t>(from), device.heard.end(),
                                     [](float v) { return v != 0.0f; });
        if (device.heard.end() - it <= past_ramp) return std::nullopt;
        return *(it + past_ramp);
    }
    bool live() { return (*h).peek().live_playback.live_cues.contains("c1"); }
    void silence() {
        drive(stop_all_under_lock(*h));
        device.render(9600);
        ASSERT_EQ(device.heard.back(), 0.0f);
    }
};

TEST_F(EditCueSound, TheCueRowPlaysAndStopsTheWholeCueAndPlaysFromWhereItWasSought) {
    drive(edit_cue::toggle_cue_play(*h, "c1", false));
    EXPECT_NEAR(first_heard().value_or(0.0f), 0.375f, 0.01f) << "both tracks from their start";
    ASSERT_TRUE(live());
    drive(edit_cue::toggle_cue_play(*h, "c1", true));
    device.render(9600);
    EXPECT_EQ(device.heard.back(), 0.0f) << "stopped";

    drive(edit_cue::play_cue_from(*h, "c1", 0.5));
    EXPECT_NEAR(first_heard().value_or(0.0f), 0.75f, 0.01f) << "both tracks from their second half";
    silence();
}

TEST_F(EditCueSound, ATrackPreviewPlaysThatTrackAloneAndAPositionIsOfWhatItPlays) {
    drive(edit_cue::toggle_track_preview(*h, "c1", 1, edit_cue::track_in_live_cue(*h, "t2")));
    EXPECT_NEAR(first_heard().value_or(0.0f), 0.125f, 0.01f) << "t2 alone";
    ASSERT_TRUE(edit_cue::track_in_live_cue(*h, "t2"));
    drive(edit_cue::toggle_track_preview(*h, "c1", 1, edit_cue::track_in_live_cue(*h, "t2")));
    device.render(9600);
    EXPECT_EQ(device.heard.back(), 0.0f) << "the second request stops the preview";

    drive(edit_cue::play_track_from(*h, "c1", 0, 0.75));
    EXPECT_NEAR(first_heard().value_or(0.0f), 0.5f, 0.01f) << "t1 alone, three quarters in";
    silence();
}

}  // namespace
