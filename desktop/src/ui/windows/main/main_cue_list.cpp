/*
 * Fills the props of the shared cue list for each render of the main window. The handlers are
 * built once and only convert arguments before forwarding them to the root's callbacks. Selection,
 * group filter and group entries are read from the store again on every render and added to a copy
 * of those props.
 */
#include "ui/windows/main/main_cue_list.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "components/cue_list/cue_list.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::windows::main {
namespace {

using shared_ui::components::CueListProps;
using shared_ui::components::GroupEntry;
using shared_ui::components::ListKind;
using CueRows = components::rows::CueRows;

// The list's handlers over the root's callbacks, made once per list.
CueListProps<CueRows> list_handlers(state::AppStore& store, const CueListCallbacks& c) {
    // Each handler below copies its function out of c, so none of them refers to c after this
    // call.
    CueListProps<CueRows> props{.items = store.cues()};
    // The additive flag becomes the shift argument of the select callback, which passes it on to
    // the range selection.
    props.on_row_click = [select = c.select](std::size_t row, bool additive) { select(row, additive); };
    props.on_remove = [remove = c.remove](std::size_t row) { remove(row); };
    props.on_play_toggle = [toggle = c.toggle_play](std::size_t row) { toggle(row); };
    props.on_file_drop = [dropped = c.files_dropped](std::vector<std::string> paths, std::optional<std::size_t> row) {
        std::vector<std::filesystem::path> files(paths.begin(), paths.end());
        // A drop without a row stays without one, instead of turning into row 0.
        std::optional<std::uint64_t> at;
        if (row) at = *row;
        dropped(std::move(files), at);
    };
    props.on_edit = [edit = c.edit](std::size_t row) { edit(row); };
    props.on_reorder = [move = c.move](std::size_t from, std::size_t to) { move(from, to); };
    props.on_seek = [play_from = c.play_from](std::size_t row, double fraction) { play_from(row, fraction); };
    props.on_copy = [copy = c.copy](std::size_t row) { copy(row); };
    props.on_paste = [paste = c.paste](std::optional<std::size_t> row) {
        std::optional<std::uint64_t> at;
        if (row) at = *row;
        paste(at);
    };
    props.on_set_group = [set_group = c.set_group](std::size_t row, std::string group) { set_group(row, group); };
    props.seekable = true;
    props.has_menu = true;
    props.list_kind = ListKind::Main;
    return props;
}

}  // namespace

reactive::Element main_cue_list(const MainCueListProps& props) {
    state::AppStore& store = *props.store;
    // Kept from the first render, so the handlers go on using the store and callbacks given then.
    // Both pointers must be set.
    const auto& handlers = reactive::use_hook([&] { return list_handlers(store, *props.callbacks); });

    // A fresh copy per render, so the selection and groups appended below do not pile up from one
    // render to the next.
    CueListProps<CueRows> list = handlers;
    list.selected = store.selected_index().read();
    for (std::uint64_t index : store.multi_selection().read()) list.selection.push_back(index);
    // This is the same value that paste writes into a cue's group, so the filter holds a group id
    // and not typed text; it is empty when no group is active.
    list.filter_text = store.active_group().read();
    // The entries keep the project's group order.
    store.project().field(&engine::project::Project::groups, state::project_groups_step).with([&](const std::vector<engine::Group>& groups) {
        list.groups.reserve(groups.size());
        for (const engine::Group& group : groups) list.groups.push_back({group.id, group.name, group.color});
    });
    return reactive::Element(reactive::component(shared_ui::components::cue_list<CueRows>, std::move(list)));
}

}  // namespace tolvane::ui::windows::main
