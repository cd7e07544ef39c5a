#pragma once
// The Control Devices page of the Settings window: the add button above the project's control
// devices in the shared list, and beside it the form of the selected device. The page owns its
// selected row (a position, 0 at first); adding a device leaves it alone, a click on a row, the
// arrow keys and a confirmed deletion move it. Every edit is written through the store at once.
//
// Its key loop (through the window input bridge): ArrowUp and ArrowDown move the selected row,
// Delete and Ctrl+Backspace ask to delete it; keys are dropped while the window's alert is open or
// a text field has the keyboard. A row's delete button asks about that row.
//
// Needs the window's AlertLens, RowPlayback and DeskRowsContext in its context (as the Outputs page
// does). UI thread only.
#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::components::control_devices {

struct ControlDevicesListProps {
    engine::state::AppStore* store = nullptr;
    friend bool operator==(const ControlDevicesListProps&, const ControlDevicesListProps&) = default;
};

reactive::Element control_devices_list(const ControlDevicesListProps& props);

}  // namespace tolvane::ui::components::control_devices
