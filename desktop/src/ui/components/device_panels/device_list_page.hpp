#pragma once
// What the pages of the device tabs share around their list: the list's handlers (a row click
// selects the row, a drag reorders the project's list, a row's delete button asks to delete it)
// and the Add button above the list. UI thread only.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/cue_list/cue_list.hpp"
#include "reactive/event.hpp"
#include "ui/components/device_panels/device_list_keys.hpp"

namespace tolvane::ui::components::device_panels {

using MoveDevice = void (*)(engine::state::AppStore& store, std::size_t from, std::size_t to);

// The list's props but for the selected row, which each render sets.
template <class Rows>
shared_ui::components::CueListProps<Rows> device_list_props(const std::shared_ptr<const DevicePanel>& panel,
                                                            reactive::Lens<std::vector<typename Rows::Record>> items,
                                                            MoveDevice move) {
    engine::state::AppStore& store = *panel->store;
    shared_ui::components::CueListProps<Rows> list{.items = std::move(items)};
    list.on_row_click = [panel](std::size_t row, bool) { panel->selected.write(row); };
    list.on_reorder = [&store, move](std::size_t from, std::size_t to) { move(store, from, to); };
    list.on_remove = [panel](std::size_t row) { panel->ask_delete(row, DeleteForm::Button); };
    list.list_kind = shared_ui::components::ListKind::Panel;
    return list;
}

// The row of commands above the list: the Add button, a plus icon with `tooltip`.
reactive::VNode add_device_row(std::string tooltip, reactive::EventHandler add);

}  // namespace tolvane::ui::components::device_panels
