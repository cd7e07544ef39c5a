/*
 * Turns window key messages into selection moves and deletion questions for one device list.
 * device_list_key sorts a message into an action without touching any state, and
 * handle_device_list_key carries the action out through the panel. The selection is a plain row
 * index in a signal shared by the panel and the callbacks given to the answer tasks; moves by key
 * are clamped to the list's current length in select_device_row.
 */
#include "ui/components/device_panels/device_list_keys.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include "events/key_events.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/outputs/output_selection.hpp"
#include "ui/components/rows/row_scroll.hpp"

namespace tolvane::ui::components::device_panels {

namespace ops = engine::project_ops;

namespace {

// The id of row `row` (empty past the end) and the number of rows.
std::pair<std::string, std::size_t> row_id(const engine::project::Project& p, DeviceList list, std::uint64_t row) {
    // Generic, so that one lambda serves each of the lists whatever its entry type, as long as the
    // entries have an id.
    auto of = [row](const auto& entries) {
        return std::pair{row < entries.size() ? entries[row].id : std::string(), entries.size()};
    };
    switch (list) {
        case DeviceList::Midi: return of(p.mididevices);
        case DeviceList::Control: return of(p.control_devices);
        // Leaves the switch for the return below it, so the function returns a value on every
        // path.
        case DeviceList::Timecode: break;
    }
    return of(p.timecodes);
}

// Works in 64 bits so that a step from the largest 32-bit row cannot overflow. The row is capped
// before the signed cast, which keeps a huge value from turning negative. Row 0 with -1 gives -1,
// left for select_device_row to clamp.
std::int32_t step(std::uint64_t row, int by) {
    const auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    const auto next = static_cast<std::int64_t>(std::min(row, top)) + by;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(next, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void select_device_row(engine::state::AppStore& store, DeviceList list, std::int32_t index, SelectedRow selected) {
    // Row 0 is a dummy here: this call is for the count, and the id can be fetched only after
    // clamping.
    const std::size_t count = row_id(store.project().peek(), list, 0).second;
    // With 5 rows, Down on row 4 asks for 5 and comes back to 4, so the selection stops at the
    // ends and does not wrap.
    const std::uint64_t row = outputs::clamp_row_index(index, count);
    const std::string id = row_id(store.project().peek(), list, row).first;
    selected.write(row);
    // Also with no rows: the script finds no element and does nothing.
    rows::scroll_row_into_view(id);
}

void DevicePanel::select_row(std::int32_t index) const { select_device_row(*store, list, index, selected); }

void DevicePanel::ask_delete(std::uint64_t index, DeleteForm form) const {
    window_scope->spawn(ops::confirm_delete_device(*store, alert, list, index, form, rows));
}

DeviceListKey device_list_key(const shared_ui::events::WindowEvent& event, bool alert_open) {
    // Without these checks, pressing Delete while editing a name would ask to delete the whole
    // device.
    if (event.type() != "keydown" || alert_open || event.flag("typing")) return DeviceListKey::None;
    const std::string_view code = event.text("code");
    if (code == "ArrowDown") return DeviceListKey::Down;
    if (code == "ArrowUp") return DeviceListKey::Up;
    // Delete counts with or without Ctrl, Backspace only with it.
    if (code == "Delete" || (code == "Backspace" && event.flag("ctrl"))) return DeviceListKey::Delete;
    return DeviceListKey::None;
}

void handle_device_list_key(const shared_ui::events::WindowEvent& event, const DevicePanel& panel) {
    const std::uint64_t current = panel.selected.peek();
    switch (device_list_key(event, panel.alert.peek().open)) {
        case DeviceListKey::Down: panel.select_row(step(current, 1)); return;
        case DeviceListKey::Up: panel.select_row(step(current, -1)); return;
        case DeviceListKey::Delete: panel.ask_delete(current, DeleteForm::Key); return;
        case DeviceListKey::None: return;
    }
}

const std::shared_ptr<const DevicePanel>& use_device_panel(engine::state::AppStore& store, DeviceList list) {
    const SelectedRow selected = reactive::use_signal<std::uint64_t>(0);
    const engine::state::AlertLens& alert = reactive::use_context<engine::state::AlertLens>();
    // Built on the first render and kept, so store and list must stay the same for as long as the
    // component is mounted.
    const auto& panel = reactive::use_hook([&] {
        // Climbs to the scope that has no parent.
        reactive::Scope* root = &reactive::current_scope();
        while (root->parent() != nullptr) root = root->parent();
        // The callbacks capture the signal and the store, not the panel. The panel owns these
        // rows, so a shared pointer back to it would form a cycle, and the weak handles of the
        // answer tasks would never expire.
        auto rows = std::make_shared<const ops::PanelRows>(ops::PanelRows{
            [selected] { return selected.peek(); },
            [&store, list, selected](std::int32_t index) { select_device_row(store, list, index, selected); }});
        return std::make_shared<const DevicePanel>(DevicePanel{&store, alert, list, selected, root, std::move(rows)});
    });
    // The handler keeps its own share of the panel, so the panel lives at least as long as the
    // handler does.
    shared_ui::events::use_key_events([panel = panel](const shared_ui::events::WindowEvent& event) {
        handle_device_list_key(event, *panel);
    });
    return panel;
}

}  // namespace tolvane::ui::components::device_panels
