#pragma once
// What the Edit Cue window plays: the whole cue from its row on top (play,
// stop, or from a sought position) and a single track of it (a preview from the
// track list, or from a position clicked in the waveform). Each names the cue
// by the window's cue id and is looked up when it runs, so a cue moved or
// deleted meanwhile is never mistaken for another. The selection of the main
// window never moves. Each is a task for the window's scope; started ones are
// not cancelled by later clicks. UI thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/state/global_store.hpp"
#include "runtime/task.hpp"

namespace tolvane::ui::windows::edit_cue {

// The cue row's play button: stops the cue while it is live, else plays all of
// it from its start.
runtime::Task<void> toggle_cue_play(engine::state::AppStore& store, std::string cue_id, bool live);
// The cue row's position request: the whole cue from `fraction` of its length.
runtime::Task<void> play_cue_from(engine::state::AppStore& store, std::string cue_id, double fraction);
// The track list's preview: while the track plays as part of its cue (`live`)
// the cue is stopped, else the track at `track` plays alone from its start.
runtime::Task<void> toggle_track_preview(engine::state::AppStore& store, std::string cue_id, std::uint64_t track,
                                         bool live);
// The waveform's position request: the track at `track` alone from `fraction`
// of what it plays.
runtime::Task<void> play_track_from(engine::state::AppStore& store, std::string cue_id, std::uint64_t track,
                                    double fraction);

// Whether the track belongs to a cue that is live now (its preview included).
bool track_in_live_cue(const engine::state::AppStore& store, std::string_view track_id);

}  // namespace tolvane::ui::windows::edit_cue
