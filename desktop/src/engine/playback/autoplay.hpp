#pragma once
// Autoplay windows: a cue with `autostart` starts by itself when the local time of day enters
// its window [starttime, endtime] (a window whose end lies before its start spans midnight) and,
// with `autostop`, is stopped when the window closes. The settings' `autoplay_enabled` turns all
// of it off. Evaluated once per cue manager pass, on the UI thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/duration.hpp"
#include "engine/cue.hpp"
#include "engine/playback/live_playback.hpp"

namespace tolvane::engine::playback {

enum class AutoplayVerdict : std::uint8_t {
    EndRun = 0,            // the run is over: clear `autoplay_ran` and `autoplay_window_active`
    EndRunAndStop = 1,     // as EndRun, then stop the cue
    Start = 3,             // start the cue
    MarkWindowActive = 4,  // set `autoplay_window_active`
};

struct AutoplayDecision {
    std::string cue_id;
    std::size_t index = 0;
    AutoplayVerdict verdict = AutoplayVerdict::EndRun;
    friend bool operator==(const AutoplayDecision&, const AutoplayDecision&) = default;
};

// Seconds since local midnight (nanoseconds 0): UTC milliseconds plus the local offset, modulo a day.
core::Duration local_time_of_day(std::int64_t unix_ms, std::int32_t utc_offset_secs);

// The verdicts of the cue list in list order; cues without one are left out. `under_analysis`
// says that a cue's audio is still being analysed (it is not started yet).
std::vector<AutoplayDecision> evaluate_autoplay(std::span<const Cue> cues, const LivePlayback& live, bool enabled,
                                                core::Duration time_of_day,
                                                const std::function<bool(const Cue&)>& under_analysis);

}  // namespace tolvane::engine::playback
