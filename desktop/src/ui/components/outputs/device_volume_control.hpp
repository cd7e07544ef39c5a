#pragma once
// The "Device Volume" row of the output form: the system volume of the audio device the output
// plays to (not the output's own volume, and stored nowhere), on a 0..1 slider. Only devices of
// the "wasapi" host, the system's endpoints, have one; for every other output the row stays
// dimmed at 0.
//
// The level is read when the row first shows and again whenever the output's driver or device
// text changes; a read still running for earlier texts is abandoned (its job finishes, its
// result is dropped). Until a read answers, the row shows the level last read or set for the same
// texts, so a form shown again does not flash a dimmed 0 before its level. Slider moves show at
// once and go to one writer task through a single-slot latest-value channel, so a drag keeps at
// most one write running and one waiting, whatever its rate. Reads and writes run on the blocking
// pool; the row's state lives on the UI thread.
//
// Two grid cells (label, control) inside a `display: contents` wrapper, for a two-column form.
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/endpoint_volume.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::components::outputs {

struct DeviceVolumeLevels {
    std::map<std::pair<std::string, std::string>, double> by_output;  // by driver and device text
};

// The endpoint layer the row reads and sets. Without one in the context the row uses the desk's
// PulseAudio layer; tests provide a double. Shared, as a write may outlive the row.
struct DeviceVolumeEndpoints {
    std::shared_ptr<platform::EndpointVolume> endpoints;
    // The levels last read or set through these endpoints, used on the UI thread only.
    std::shared_ptr<DeviceVolumeLevels> known = std::make_shared<DeviceVolumeLevels>();
};

struct DeviceVolumeProps {
    std::string output_type;  // the output's driver text
    std::string device;       // the output's device text
    friend bool operator==(const DeviceVolumeProps&, const DeviceVolumeProps&) = default;
};

reactive::Element device_volume_control(const DeviceVolumeProps& props);

}  // namespace tolvane::ui::components::outputs
