#pragma once
// What the device tabs of the Settings window (MIDI devices, control devices, timecode sources)
// share: the selected row of their list and how it moves, their keys, and the deletion asked by a
// key or by a row's own delete button.
//
// UI thread only, inside the panel's scope (its render, a handler, its key loop). The deletion's
// answer task runs in the window's root scope, so closing the tab while the question is open does
// not lose the operator's answer; the task reaches the panel's selection only while the panel is
// mounted.
#include <cstdint>
#include <memory>

#include "engine/project/ops/device_edits.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "events/window_event.hpp"
#include "reactive/scope.hpp"
#include "reactive/signal.hpp"

namespace tolvane::ui::components::device_panels {

using engine::project_ops::DeleteForm;
using engine::project_ops::DeviceList;
using SelectedRow = reactive::Signal<std::uint64_t>;

// Makes the entry at `index` of the list (clamped: 0 for a negative index or an empty list, the
// last row past the end) the selected row and scrolls its row into view.
void select_device_row(engine::state::AppStore& store, DeviceList list, std::int32_t index, SelectedRow selected);

// One device tab, made once by use_device_panel and shared by its handlers, its key loop and its
// confirmations.
struct DevicePanel {
    engine::state::AppStore* store;
    engine::state::AlertLens alert;
    DeviceList list;
    SelectedRow selected;
    reactive::Scope* window_scope;  // the window's root scope, where the answer tasks run
    std::shared_ptr<const engine::project_ops::PanelRows> rows;  // held weakly by the answer tasks

    void select_row(std::int32_t index) const;
    // Opens the deletion question for the entry at `index` (even while another question is open:
    // that one is replaced and deletes nothing).
    void ask_delete(std::uint64_t index, DeleteForm form) const;
};

// The action of one window key message, when no alert is open and no text field has the keyboard.
enum class DeviceListKey { None, Up, Down, Delete };
DeviceListKey device_list_key(const shared_ui::events::WindowEvent& event, bool alert_open);

// A key message for the panel: the arrows move the selection one row, Delete and Ctrl+Backspace
// ask to delete the selected row.
void handle_device_list_key(const shared_ui::events::WindowEvent& event, const DevicePanel& panel);

// Hook. Makes the panel's handle on the first render (the selection starts at row 0; the window's
// alert comes from the context) and installs its key loop on the window's key bridge.
const std::shared_ptr<const DevicePanel>& use_device_panel(engine::state::AppStore& store, DeviceList list);

}  // namespace tolvane::ui::components::device_panels
