#pragma once
// What the pages of the device tabs share around their list: the list's handlers (a row click
// selects the row, a drag reorders the project's list, a row's delete button asks to delete it),
// the Add button above the list, the id of the record at the selected row and the page itself.
// UI thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/cue_list/cue_list.hpp"
#include "components/record_form/record_form.hpp"
#include "reactive/component.hpp"
#include "reactive/event.hpp"
#include "ui/components/device_panels/device_list_keys.hpp"

namespace tolvane::ui::components::device_panels {

using MoveDevice = void (*)(engine::state::AppStore& store, std::size_t from, std::size_t to);

using AddDevice = void (*)(engine::state::AppStore& store);

template <class Rows>
struct DevicePageHandlers {
    shared_ui::components::CueListProps<Rows> list;  // everything but the selected row, which each render sets
    reactive::EventHandler add;
};

// Made once per page (in a hook), so the list and the button keep their props between renders.
template <class Rows>
DevicePageHandlers<Rows> device_page_handlers(const std::shared_ptr<const DevicePanel>& panel,
                                              reactive::Lens<std::vector<typename Rows::Record>> items,
                                              MoveDevice move, AddDevice add) {
    engine::state::AppStore& store = *panel->store;
    DevicePageHandlers<Rows> h{{.items = std::move(items)}, {}};
    h.list.on_row_click = [panel](std::size_t row, bool) { panel->selected.write(row); };
    h.list.on_reorder = [&store, move](std::size_t from, std::size_t to) { move(store, from, to); };
    h.list.on_remove = [panel](std::size_t row) { panel->ask_delete(row, DeleteForm::Button); };
    h.list.list_kind = shared_ui::components::ListKind::Panel;
    h.add = [&store, add](reactive::Event&) { add(store); };
    return h;
}

// The row of commands above the list: the Add button, a plus icon with `tooltip`.
reactive::VNode add_device_row(std::string tooltip, reactive::EventHandler add);

// The id of the record at the selected row, none past the end: the form beside the list follows
// whichever record sits there now. Read alone, so that a write to one record renders its row and
// the form, not the page.
template <class Rows>
std::optional<std::string> selected_id(const DevicePageHandlers<Rows>& on, std::uint64_t selected) {
    return on.list.items.with([&](const std::vector<typename Rows::Record>& records) -> std::optional<std::string> {
        if (selected >= records.size()) return std::nullopt;
        return records[selected].id;
    });
}

// The page: the Add button (`add_tooltip`) above the list with `selected` as its selected row, and
// `form` beside it.
template <class Rows>
reactive::Element device_list_page(std::string add_tooltip, const DevicePageHandlers<Rows>& on, std::uint64_t selected,
                                   reactive::VNode form) {
    shared_ui::components::CueListProps<Rows> list = on.list;
    list.selected = static_cast<std::size_t>(selected);
    return shared_ui::components::record_list_page(
        add_device_row(std::move(add_tooltip), on.add),
        reactive::component(shared_ui::components::cue_list<Rows>, std::move(list)), std::move(form));
}

}  // namespace tolvane::ui::components::device_panels
