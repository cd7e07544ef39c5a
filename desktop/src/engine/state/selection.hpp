#pragma once
// The selected cue (an index into the project's cues), the multiple selection, the group tab in
// use and the conversions between cue indices and the rows the cue list shows. UI thread only;
// every write notifies the views that read the field.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/state/global_store.hpp"

namespace tolvane::engine::state {

// Clamps into the list (0 for an empty list) and empties the multiple selection. With `reveal`
// the row is centred, or the cue-text view is told to centre it once its text fits.
void select_cue_at(AppStore& store, std::int64_t index, bool reveal);
// The group tab in use; the selection moves to the group's first cue unless it is in the group.
void select_group(AppStore& store, std::string group_id);
// By `offset` rows (+1 down, -1 up), within the active group; never wraps.
void move_selection(AppStore& store, std::int32_t offset);
void clear_multi_selection(AppStore& store);
// The multiple selection when it holds `row`, else just `row`.
std::vector<std::uint64_t> effective_selection(AppStore& store, std::uint64_t row);
std::uint64_t visible_row_index(AppStore& store, std::uint64_t cue_index);
bool selection_visible(AppStore& store);
bool cue_in_active_group(const Cue& cue, const std::string& active_group);

// The page script that scrolls the cue list so that `args.row` is centred (or, with
// `args.onlyIfNeeded`, only as far as needed); given the id of the row the selection moved to
// (`args.selectedId`), once the page shows that row highlighted, so that the scroll and the
// highlight are painted in one frame.
std::string_view reveal_row_script();
// The reveal's `args` (JSON text).
std::string reveal_row_args(std::uint64_t row, bool only_if_needed, std::string_view selected_id = {});
// `with_highlight`: the cue was just selected, and the list scrolls as its row takes the highlight.
void reveal_cue_row(AppStore& store, std::uint64_t cue_index, bool only_if_needed, bool with_highlight = false);
// Runs a script in the main window's page, with `args` (JSON text) as its `args`; false when that
// window is gone.
bool eval_in_main_window(AppStore& store, std::string_view script, std::string args = "null");

// Drag and drop of one cue, or of the selected block, keeping the selection on the same cues.
void move_cue(AppStore& store, std::uint64_t from, std::uint64_t to);
// A row click; with `extend` the multiple selection spans from the selected cue to `row`.
void select_cue_range(AppStore& store, std::uint64_t row, bool extend);
void activate_group_tab(AppStore& store, std::string group_id);
// Selects every cue of the group (none: the tab has no group). The tab of another group gives way
// to this group's; "All" stays.
void select_group_cues(AppStore& store, std::optional<std::string> group_id);

}  // namespace tolvane::engine::state
