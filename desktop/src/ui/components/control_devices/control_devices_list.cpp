/*
 * Joins the shared device list page to the control device form. The panel state holds the selected
 * row as a position, which each render turns into a device id for the form beside the list.
 */
#include "ui/components/control_devices/control_devices_list.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/project/ops/device_edits.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/control_devices/control_device_form.hpp"
#include "ui/components/device_panels/device_list_keys.hpp"
#include "ui/components/device_panels/device_list_page.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::control_devices {

namespace ops = engine::project_ops;
using rows::ControlDeviceRows;

reactive::Element control_devices_list(const ControlDevicesListProps& props) {
    state::AppStore& store = *props.store;
    const auto& panel = device_panels::use_device_panel(store, device_panels::DeviceList::Control);
    // Made once and kept between renders; the lens and the move and add operations are what fit
    // the shared page handlers to control devices.
    const auto& on = reactive::use_hook([&] {
        return device_panels::device_page_handlers<ControlDeviceRows>(
            panel, store.project().field(&engine::project::Project::control_devices, state::project_control_devices_step), ops::move_control_device, ops::add_control_device);
    });

    // Read rather than peeked, so moving the selection renders the page again.
    const std::uint64_t selected = panel->selected.read();
    // Empty when the position has no device, as in an empty list; the side then holds a
    // placeholder.
    const std::optional<std::string> device_id = device_panels::selected_id(on, selected);
    // Keyed by the device: another device gets a fresh form with its own handlers.
    VNode side = device_id ? component(control_device_form, ControlDeviceFormProps{&store, *device_id},
                                       "control-device-form-" + *device_id)
                           : reactive::placeholder();
    return device_panels::device_list_page("Add new device", on, selected, std::move(side));
}

}  // namespace tolvane::ui::components::control_devices
