#pragma once
// Cue lookups and requests of the main window's cue list: a cue found by its number for the
// control inputs, and the play of a list row.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/state/global_store.hpp"
#include "runtime/task.hpp"

namespace tolvane::ui::windows::main {

// The index of the first cue in list order with this number. None when no cue has it; that is
// logged ("osc: no cue number {}").
std::optional<std::size_t> find_cue_by_number(engine::state::AppStore& store, std::uint32_t number);

// A row of the cue list asks to play its cue from `position` (a fraction of the cue's length).
// The cue is taken by id when the request arrives; the selection stays where it is. An index
// past the end of the list plays nothing.
runtime::Task<void> play_cue_from_list(engine::state::AppStore& store, std::size_t index, double position);

}  // namespace tolvane::ui::windows::main
