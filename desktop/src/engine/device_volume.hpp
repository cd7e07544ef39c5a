#pragma once
// The level of an output's audio device itself, for the outputs panel. Only devices of the
// "wasapi" host (the system's endpoints) have one; other hosts do nothing. Both calls block on
// the sound server: run them on the blocking pool, never on the UI thread.
#include <optional>
#include <string_view>

#include "platform/endpoint_volume.hpp"

namespace tolvane::engine {

// The endpoint part of a device id: after the first ":", or the whole id without one.
std::string_view endpoint_of_device_id(std::string_view device_id) noexcept;

// The device's level in 0..1; none for other hosts or on any failure (nothing is logged).
std::optional<double> read_device_volume(platform::EndpointVolume& endpoints, std::string_view host,
                                         std::string_view device_id);
// Sets the device's level, limited to 0..1; a failure is logged as a warning.
void set_device_volume(platform::EndpointVolume& endpoints, std::string_view host, std::string_view device_id,
                       double level);

}  // namespace tolvane::engine
