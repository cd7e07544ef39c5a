#pragma once
// Every play or stop of one cue that does not come from the cue manager's own scheduling passes
// here: a check first (the minimum interval between accepted requests, cues still being
// analysed, pinned cues on pads), then the work (run-time flags, shuffle, selection, the row
// flash, the playback manager, the cue's timecode clock). UI thread only.
//
// An index outside the cue list is refused by both checks and leaves `last_cue_action` as it
// was, so a request for a cue that does not exist cannot swallow the next GO. So is a stop of a
// cue that is not playing: it stops nothing, and starting the interval again would let a flood of
// such stops refuse everyone's GO; the interval is the guard against a double GO, kept for the
// requests that act.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/events/main_window_event.hpp"
#include "engine/state/global_store.hpp"

namespace tolvane::engine::state {

bool check_cue_playable(AppStore& store, std::size_t index, bool from_pad);
bool check_cue_stoppable(AppStore& store, std::size_t index, bool from_pad);
// Whether a play or stop of the cue at `index` asked for now is held back by the interval (less
// than `play_cue_min_interval_ms` after the last accepted play or stop): how an input tells why
// its request was refused.
bool held_by_play_interval(AppStore& store, std::size_t index, bool from_pad);

struct PlayOptions {
    double position = 0.0;
    std::optional<std::size_t> preview_track;
    std::optional<FadeIn> fade_in;
    bool advance_selection = true;
    std::vector<GoStart> at_once;  // of the go track that plays it (GoTrackEvent); empty for every other play
};
runtime::Task<void> start_cue_play(AppStore& store, std::size_t index, PlayOptions options);
runtime::Task<void> stop_cue_play(AppStore& store, std::size_t index, std::optional<core::Duration> fade,
                                  std::optional<FadeCurve> curve);
// Stops every cue under the playback lock (cues protected from stop-all too), with the
// configured fade.
runtime::Task<void> stop_all_under_lock(AppStore& store);

// The play and the stop of one cue as the desk's inputs ask for them (keys, the cue list, pads,
// OSC, MIDI, consoles). The cue is named by its id, taken when the request arrived, and looked up
// when the task runs and again after every wait, so a cue inserted or deleted in between cannot
// turn the request onto another cue. An id that no cue has does nothing.
//
// play_cue: check_cue_playable (from a pad only with `from_pad`), then start_cue_play with
// `options`. True when the play was started.
runtime::Task<bool> play_cue(AppStore& store, std::string cue_id, PlayOptions options, bool from_pad = false);
// stop_cue_checked: check_cue_stoppable, then stop_cue_play with `fade` (none: the stop-fade
// settings). True when the stop was carried out; false when no cue has the id or the check
// refused (the repeat guard), so a requester is never told of a stop that did not happen.
runtime::Task<bool> stop_cue_checked(AppStore& store, std::string cue_id, std::optional<core::Duration> fade = {},
                                     bool from_pad = false);
// Stops every playing cue with the stop fade; cues protected from stop-all keep playing unless
// `force`. Completes when every cue has been told to stop.
runtime::Task<void> stop_all_playing(AppStore& store, bool force);

// True while one of the cue's audio tracks is being analysed for a file it has no results for.
bool cue_under_analysis(const Cue& cue) noexcept;
// The red flash of the cue row whose index is `args`.
std::string_view flash_row_script();
// First frame of a cue's timecode run: round((run start + offset) * rate) - round(pre-roll * rate).
std::int64_t timecode_start_frame(core::Duration run_start, core::Duration offset, core::Duration preroll,
                                  double rate) noexcept;
double frame_rate_of(FrameRate fps) noexcept;

}  // namespace tolvane::engine::state
