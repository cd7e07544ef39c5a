#pragma once
// The output devices as the level meters report them, each with its channel meters and the
// volume faders of the show's outputs that play through it, and a "Not connected" group for the
// outputs whose device is not metered at all. The top bar's output-volume popup shows it with
// faders (and with meters while the Meters window is closed); the Meters window with meters only.
//
// Which devices are listed: with meters, every metered device; without, only those that an output
// of the show names (device ids compared exactly, letter case included; an audio-link output names
// its peer's meter). An output appears once: under its device, or in "Not connected".
//
// Every mounted instance that shows meters holds one subscription to the level meters, which then
// tick every 50 ms instead of every 500 ms; taking one wakes them at once. The subscription goes
// with the instance, or when it stops showing meters. UI thread only.
#include <string>
#include <string_view>

#include "engine/output.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::components::device_meters {

struct DeviceMetersProps {
    engine::state::AppStore* store = nullptr;
    bool show_meters = true;
    bool show_faders = false;
    // Placed once: beside the first listed device's heading, or beside "No output devices".
    reactive::Element children;
    friend bool operator==(const DeviceMetersProps&, const DeviceMetersProps&) = default;
};

reactive::Element device_meters(const DeviceMetersProps& props);

// The meter an output plays into: its `device`, except for an audio-link output, whose peer the
// level meters list as "link:<peer id>".
inline constexpr std::string_view link_type = "Orrin Link";
inline constexpr std::string_view link_meter_prefix = "link:";
std::string meter_device_id(const engine::Output& output);

}  // namespace tolvane::ui::components::device_meters
