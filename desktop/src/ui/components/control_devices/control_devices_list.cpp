#include "ui/components/control_devices/control_devices_list.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/cue_list/cue_list.hpp"
#include "components/record_form/record_form.hpp"
#include "engine/project/ops/device_edits.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/control_devices/control_device_form.hpp"
#include "ui/components/device_panels/device_list_keys.hpp"
#include "ui/components/device_panels/device_list_page.hpp"
#include "ui/components/rows/row_types.hpp"

namespace tolvane::ui::components::control_devices {

namespace state = engine::state;
namespace ops = engine::project_ops;
namespace controls = shared_ui::components;
using controls::CueListProps;
using reactive::component;
using reactive::VNode;
using rows::ControlDeviceRows;

reactive::Element control_devices_list(const ControlDevicesListProps& props) {
    state::AppStore& store = *props.store;
    const auto& panel = device_panels::use_device_panel(store, device_panels::DeviceList::Control);
    const auto& on = reactive::use_hook([&] {
        return device_panels::device_page_handlers<ControlDeviceRows>(
            panel, store.project().field(&engine::project::Project::control_devices, state::project_control_devices_step), ops::move_control_device, ops::add_control_device);
    });

    // The form follows the selected position: whichever device sits there now.
    const std::uint64_t current = panel->selected.read();
    const std::optional<std::string> device_id =
        on.list.items.with([&](const std::vector<engine::ControlDevice>& devices) -> std::optional<std::string> {
            if (current >= devices.size()) return std::nullopt;
            return devices[current].id;
        });

    CueListProps<ControlDeviceRows> list = on.list;
    list.selected = static_cast<std::size_t>(current);

    // Keyed by the device: another device gets a fresh form with its own handlers.
    VNode side = device_id ? component(control_device_form, ControlDeviceFormProps{&store, *device_id},
                                       "control-device-form-" + *device_id)
                           : reactive::placeholder();
    return controls::record_list_page(device_panels::add_device_row("Add new device", on.add),
                                      component(controls::cue_list<ControlDeviceRows>, std::move(list)),
                                      std::move(side));
}

}  // namespace tolvane::ui::components::control_devices
