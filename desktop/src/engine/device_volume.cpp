/*
 * Reads and sets an audio device's own level through the endpoint object the caller passes in.
 * Both calls check the host first, then cut the prefix off the device id and limit the level;
 * nothing is kept between calls.
 */
#include "engine/device_volume.hpp"

#include <algorithm>
#include <cmath>

#include "core/log.hpp"

namespace tolvane::engine {
namespace {

constexpr std::string_view device_volume_log_target = "Tolvane::engine::device_volume";

bool is_system_host(std::string_view host) noexcept {
    constexpr std::string_view wasapi = "wasapi";
    // The size test must come first, since std::equal reads as many characters from wasapi as host
    // holds.
    return host.size() == wasapi.size() && std::equal(host.begin(), host.end(), wasapi.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a | 0x20) : a) == b;
           });
}

}  // namespace

std::string_view endpoint_of_device_id(std::string_view device_id) noexcept {
    const auto colon = device_id.find(':');
    // Only the first colon splits, so "wasapi:a:b" gives "a:b"; the result points into the
    // caller's text.
    return colon == std::string_view::npos ? device_id : device_id.substr(colon + 1);
}

std::optional<double> read_device_volume(platform::EndpointVolume& endpoints, std::string_view host,
                                         std::string_view device_id) {
    if (!is_system_host(host)) return std::nullopt;
    const auto level = endpoints.read_volume(endpoint_of_device_id(device_id));
    // NaN is caught here because std::clamp would hand it back unchanged.
    if (!level || std::isnan(*level)) return std::nullopt;
    return std::clamp(*level, 0.0, 1.0);
}

void set_device_volume(platform::EndpointVolume& endpoints, std::string_view host, std::string_view device_id,
                       double level) {
    if (!is_system_host(host)) return;
    const std::string_view endpoint = endpoint_of_device_id(device_id);
    // A NaN level is refused like any other failed set.
    if (std::isnan(level) || !endpoints.set_volume(endpoint, std::clamp(level, 0.0, 1.0))) {
        TLOG_WARN(device_volume_log_target, "failed to set device volume", core::log::kv("device_id", endpoint));
    }
}

}  // namespace tolvane::engine
