#pragma once
// The Edit Cue window's track selection: selecting a row by position and
// scrolling it into view (the arrow keys, the end of a deletion), the
// confirmation before a deletion, and the keeping of the selection by track id
// while the cue's list changes underneath (an edit here, in another window, by
// the remote or the engine). Positions are what the list, the panel and the
// keys use; the ids make the same tracks stay selected across a move, an insert
// or a removal.
//
// UI thread only. The operations run inside the window's scope (a handler, a
// key, a task of the window): the scroll script goes to that window's page, the
// deletion runs as its task.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/cue.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/scope.hpp"
#include "ui/windows/edit_cue/edit_cue_state.hpp"

namespace tolvane::ui::windows::edit_cue {

// Ends the multi-selection; then, while the cue exists, selects the track at
// `requested` clamped to its tracks (0 without tracks) and scrolls that track's
// row into view.
void select_track_at(std::int32_t requested, engine::state::AppStore& store, const std::string& cue_id,
                     const EditCueState& state);

// The tracks a delete request on `row` concerns (the multi-selection when it
// holds the row), after the window's alert asked "Delete Track" or "Delete
// Tracks"; the deletion waits for "Delete" as a task of the window and ends by
// selecting and showing the row it leaves selected. Nothing when the cue or the
// rows are gone. The deletion is a task of `scope`, which must outlive the rows
// it removes (the list's or the window's, not a row's).
void confirm_delete_tracks(engine::state::AppStore& store, const engine::state::AlertLens& alert,
                           const std::string& cue_id, std::uint64_t row, const EditCueState& state,
                           reactive::Scope& scope);

// The ids of the tracks, in order.
std::vector<std::string> track_ids(const std::vector<engine::Track>& tracks);

// Hooks of the window's root, in this order: the ids of the cue's tracks
// (recomputed when the cue's list changes, telling its readers only when the
// ids differ); the positions recorded as ids whenever the selection changes;
// the positions moved to where the same ids stand whenever the cue's ids
// change; the waveform's zoom and scroll reset whenever another track becomes
// the selected one.
void use_track_selection_by_id(engine::state::AppStore& store, const std::string& cue_id, const EditCueState& state);

}  // namespace tolvane::ui::windows::edit_cue
