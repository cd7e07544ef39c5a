#pragma once
// Every play or stop of one cue that does not come from the cue manager's own scheduling passes
// here: a check first (the minimum interval between accepted requests, cues still being
// analysed, pinned cues on pads), then the work (run-time flags, shuffle, selection, the row
// flash, the playback manager, the cue's timecode clock). UI thread only.
//
// An index outside the cue list is refused by both checks and leaves `last_cue_action` as it
// was, so a request for a cue that does not exist cannot swallow the next GO.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/state/global_store.hpp"

namespace tolvane::engine::state {

bool check_cue_playable(AppStore& store, std::size_t index, bool from_pad);
bool check_cue_stoppable(AppStore& store, std::size_t index, bool from_pad);

struct PlayOptions {
    double position = 0.0;
    std::optional<std::size_t> preview_track;
    std::optional<FadeIn> fade_in;
    bool advance_selection = true;
};
runtime::Task<void> start_cue_play(AppStore& store, std::size_t index, PlayOptions options);
runtime::Task<void> stop_cue_play(AppStore& store, std::size_t index, std::optional<core::Duration> fade,
                                  std::optional<FadeCurve> curve);
// Stops every cue under the playback lock (cues protected from stop-all too), with the
// configured fade.
runtime::Task<void> stop_all_under_lock(AppStore& store);

// True while one of the cue's audio tracks is being analysed for a file it has no results for.
bool cue_under_analysis(const Cue& cue) noexcept;
// The red flash of a cue row.
std::string flash_row_script(std::size_t index);
// First frame of a cue's timecode run: round((run start + offset) * rate) - round(pre-roll * rate).
std::int64_t timecode_start_frame(core::Duration run_start, core::Duration offset, core::Duration preroll,
                                  double rate) noexcept;
double frame_rate_of(FrameRate fps) noexcept;

}  // namespace tolvane::engine::state
