#pragma once
// The Control Devices tab's writes into the open project: every edit goes straight into the store
// (no form buffer), found by the device's id when the event arrives, so a handler made before a
// reorder or a deletion never edits another device; an id that is gone changes nothing. Fields that
// belong to one type are written only while the device is of that type.
//
// Also the tab's vocabulary: the Device Type choice (its values, labels and the defaults a newly
// chosen type starts from) and the OSC preset choice. UI thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "components/dropdown/dropdown.hpp"
#include "engine/devices.hpp"
#include "engine/state/global_store.hpp"

namespace tolvane::ui::components::control_devices {

// The Device Type value of a device: "None", "GrandMA2", "GrandMA3", "BehringerWing",
// "AllenHeathSQ" or "OSC" (the project file stores OSC under a name of its own).
std::string_view control_device_type_id(const engine::ControlDeviceKind& kind) noexcept;
// The six choices in offer order, value and label ("Behringer Wing", "grandMA2", ...).
const std::vector<shared_ui::components::DropdownOption>& control_device_type_options();
// The type and settings after choosing `type_id` (compared exactly): the same type keeps every
// setting; between grandMA2 and grandMA3 the IP moves over; any other change starts from the new
// type's defaults; an unknown value gives None.
engine::ControlDeviceKind changed_control_device_kind(std::string_view type_id,
                                                      const engine::ControlDeviceKind& current);

// The Preset choice's current value: "file:<name>" while a file is chosen, else the built-in model.
std::string osc_preset_value(const engine::DeviceOSC& osc);
// A picked Preset value: "file:<name>" chooses that file (the built-in model reset), anything else
// a built-in model (the file cleared).
void apply_osc_preset_choice(engine::DeviceOSC& osc, std::string_view value);
// The Preset choice's options: the built-in models, the files of the presets folder, and the
// device's own file marked missing when it is not among them.
std::vector<shared_ui::components::DropdownOption> osc_preset_dropdown_options(const engine::DeviceOSC& osc);

// Position of the device with this id; none when it is gone.
std::optional<std::size_t> control_device_index(const engine::state::AppStore& store, std::string_view id);

// Writes `change(kind&)` into the device `id` while its settings hold a `Kind`; false (and nothing
// written) when the device is gone or of another type.
template <class Kind, class F>
bool edit_control_device_kind(engine::state::AppStore& store, std::string_view id, F&& change) {
    const auto index = control_device_index(store, id);
    if (!index) return false;
    if (!std::holds_alternative<Kind>(store.project().peek().control_devices[*index].kind)) return false;
    store.project()
        .field(&engine::project::Project::control_devices, engine::state::project_control_devices_step)
        .at(*index)
        .update([&](engine::ControlDevice& d) { change(std::get<Kind>(d.kind)); });
    return true;
}

bool set_control_device_name(engine::state::AppStore& store, std::string_view id, std::string name);
bool set_control_device_type(engine::state::AppStore& store, std::string_view id, std::string_view type_id);
bool choose_osc_preset(engine::state::AppStore& store, std::string_view id, std::string_view value);

}  // namespace tolvane::ui::components::control_devices
