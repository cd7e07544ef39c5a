/*
 * Carries out the page's row operations on two signals handed in by the caller: the current
 * position and the selected ids. Moving and deleting empty the selection before they change the
 * project. A deletion then goes through select_output_row, so the new position is clamped against
 * the shortened list.
 */
#include "ui/components/outputs/output_selection.hpp"

#include <algorithm>
#include <limits>

#include "engine/project/ops/output_edits.hpp"
#include "ui/components/rows/row_scroll.hpp"

namespace tolvane::ui::components::outputs {

namespace ops = engine::project_ops;

// Of 3 rows, index 7 gives 2 and index -1 gives 0. The test for an empty list comes first because
// count - 1 would wrap around to a huge number.
std::uint64_t clamp_row_index(std::int32_t index, std::size_t count) noexcept {
    if (index <= 0 || count == 0) return 0;
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(index), count - 1);
}

void select_output_row(engine::state::AppStore& store, std::int32_t index, CurrentRow current_row) {
    const auto& outputs = store.project().peek().outputs;
    const std::uint64_t row = clamp_row_index(index, outputs.size());
    // Row 0 of an empty list is still out of bounds, hence this test after the clamping.
    const std::string id = row < outputs.size() ? outputs[row].id : std::string();
    current_row.write(row);
    if (!id.empty()) rows::scroll_row_into_view(id);
}

void select_output_range(engine::state::AppStore& store, std::uint64_t row, bool extend, CurrentRow current_row,
                         SelectedIds selected_ids) {
    if (!extend) {
        selected_ids.write({});
        current_row.write(row);
        return;
    }
    const std::uint64_t current = current_row.peek();
    // The current row serves as the fixed end and may lie below the clicked one: current 5 and row
    // 2 select positions 2 to 5.
    selected_ids.write(ops::output_ids_in_range(store, std::min(current, row), std::max(current, row)));
}

void move_output_row(engine::state::AppStore& store, std::uint64_t from, std::uint64_t to, SelectedIds selected_ids) {
    selected_ids.write({});
    ops::reorder_output(store, from, to);
}

engine::state::DeleteOutputs delete_outputs_action(CurrentRow current_row, SelectedIds selected_ids) {
    return [current_row, selected_ids](engine::state::AppStore& store, const std::vector<std::string>& ids,
                                       const std::vector<std::uint64_t>& rows) {
        selected_ids.write({});
        const std::uint64_t next = ops::delete_selected_outputs(store, ids, rows, current_row.peek());
        // select_output_row clamps into the shortened list; a row beyond 32 bits is past any end.
        const auto index =
            static_cast<std::int32_t>(std::min<std::uint64_t>(next, std::numeric_limits<std::int32_t>::max()));
        select_output_row(store, index, current_row);
    };
}

}  // namespace tolvane::ui::components::outputs
