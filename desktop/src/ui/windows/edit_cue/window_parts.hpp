#pragma once
// The Edit Cue window's own parts of its page, besides the slot components of
// edit_cue_parts.hpp: the cue's row on top (the one-cue strip of the shared
// list) and the track list. Each takes the window's props, finds its cue by id
// on every render and shows nothing once it is gone. UI thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/cue.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"
#include "ui/windows/edit_cue/edit_cue_state.hpp"

namespace tolvane::ui::windows::edit_cue {

// The cue's row: plays or stops the cue, or plays it from a sought position.
reactive::Element cue_strip(const EditCueProps& props);
// The cue's tracks with the window's selection, its edits, copy and paste,
// deletion and preview.
reactive::Element track_list(const EditCueProps& props);

// Where the cue stands now (`hint` is looked at first and then updated).
// Subscribes the caller to that cue's entry, which a move, an insert or a
// removal in the list also wakes; to the whole list while the cue is missing.
std::optional<std::uint64_t> watch_cue(engine::state::AppStore& store, const std::string& cue_id, std::uint64_t& hint);

}  // namespace tolvane::ui::windows::edit_cue
