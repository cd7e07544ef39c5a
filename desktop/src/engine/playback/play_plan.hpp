#pragma once
// Planning a play before any file opens: which tracks play, when each starts relative to the
// moment the play begins, how much of its file it may read, and the crossfades between chained
// tracks (track crossfade TC) and at the seam of a looping cue (loop crossfade LC). Pure.
//
//   LC' = min(LC, (L - 0.75 s) / 2), zero when the play length L is below 0.75 s
//   O   = min(LC', X) in a loop replay (X: the longest pre-roll an opening track can give)
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "engine/cue.hpp"
#include "engine/cue_timing.hpp"
#include "engine/playback/live_playback.hpp"

namespace tolvane::engine::playback {

struct TrackPlan {
    Track track;
    core::Duration start;              // from the moment the play begins
    core::Duration length;             // pre_roll + span + post_roll
    core::Duration fade_in_minimum;
    core::Duration fade_out_override;
    core::Duration pre_roll;           // the start point in the file moves this much earlier
    core::Duration post_roll;          // the end point in the file moves this much later
    double start_fraction = 0.0;       // where within `length` reading begins
};

struct PlanRequest {
    std::optional<std::size_t> single_track;  // a one-track preview
    double position = 0.0;                    // clamped fraction of the play length
    bool loop_again = false;                  // the next iteration of a looping cue
    bool has_loop_context = false;            // a previous iteration is still live
};

struct CuePlan {
    std::vector<TrackPlan> plans;                          // in track order
    std::vector<std::pair<std::string, LiveTrack>> passed;  // ended before the start point
    core::Duration play_length;    // L
    core::Duration loop_overlap;   // the cue's overlap with its next iteration
    core::Duration origin_shift;   // O
    core::Duration start_offset;   // L x position
    bool nothing_to_play = false;  // a preview of a track index that does not exist
};

// NaN and below 0 give 0; above 1 gives 1.
double clamp_position(double position) noexcept;
// LC' of a loop crossfade for a play length.
core::Duration limited_loop_crossfade(core::Duration loop_crossfade, core::Duration play_length) noexcept;

CuePlan plan_cue(const Cue& cue, const PlanRequest& request, const TagTest& tag_test);

}  // namespace tolvane::engine::playback
