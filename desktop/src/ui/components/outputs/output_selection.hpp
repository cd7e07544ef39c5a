#pragma once
// The Outputs page's row selection: the page keeps its current row (a position) and its range
// selection (output ids, so the same outputs stay selected while others are added, moved or
// deleted). These move the current row, clamp it into the list, bring a row into view in the
// window's page, draw a range, move a row and finish a confirmed deletion.
//
// UI thread only, inside the window's scope (a handler, a key, a task of the window): the scroll
// script goes to that window's page and nothing waits for it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/state/confirmations.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/signal.hpp"

namespace tolvane::ui::components::outputs {

using CurrentRow = reactive::Signal<std::uint64_t>;
using SelectedIds = reactive::Signal<std::vector<std::string>>;

// `index` limited to 0..count - 1 (0 when there are no rows).
std::uint64_t clamp_row_index(std::int32_t index, std::size_t count) noexcept;

// Makes the output at `index` (clamped) the current row and scrolls it into view; an empty list
// gives row 0 and scrolls nothing. The range selection is left as it is.
void select_output_row(engine::state::AppStore& store, std::int32_t index, CurrentRow current_row);

// A click on `row`: with Shift (extend) the range selection becomes the ids from the current row
// to `row` in list order and the current row stays; without, the range is emptied and `row`
// becomes current (not compared with the list's length).
void select_output_range(engine::state::AppStore& store, std::uint64_t row, bool extend, CurrentRow current_row,
                         SelectedIds selected_ids);

// A dragged row released at `to`: the range selection is emptied, then the output moves (when
// both positions are in the list). The current row keeps its number.
void move_output_row(engine::state::AppStore& store, std::uint64_t from, std::uint64_t to, SelectedIds selected_ids);

// What confirm_delete_outputs runs once the operator confirmed: the range selection is emptied,
// the outputs are deleted, and the row that takes the current one's place is selected and shown.
engine::state::DeleteOutputs delete_outputs_action(CurrentRow current_row, SelectedIds selected_ids);

}  // namespace tolvane::ui::components::outputs
