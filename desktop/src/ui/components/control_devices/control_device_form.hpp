#pragma once
// The form of one control device beside the Control Devices list: its name, its Device Type and the
// fields of that type (addresses and ports as typed, the grandMA2 password hidden, the OSC preset,
// the Wing and SQ transport toggles). Made for one device id; it shows nothing once that device is
// gone. UI thread only.
#include <string>

#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::components::control_devices {

struct ControlDeviceFormProps {
    engine::state::AppStore* store = nullptr;
    std::string device_id;
    friend bool operator==(const ControlDeviceFormProps&, const ControlDeviceFormProps&) = default;
};

reactive::Element control_device_form(const ControlDeviceFormProps& props);

}  // namespace tolvane::ui::components::control_devices
