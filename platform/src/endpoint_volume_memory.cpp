/*
 * Keeps endpoint volumes in a map. Each call is counted, even one that fails; an unknown or
 * failing id gives no value, and writing to it adds no entry.
 */
#include "platform/testing/in_memory_endpoint_volume.hpp"

namespace platform {

std::optional<double> InMemoryEndpointVolume::read_volume(std::string_view endpoint_id) {
    ++calls;
    const auto at = levels.find(endpoint_id);
    if (at == levels.end() || failing.contains(endpoint_id)) return std::nullopt;
    return at->second;
}

bool InMemoryEndpointVolume::set_volume(std::string_view endpoint_id, double level) {
    ++calls;
    const auto at = levels.find(endpoint_id);
    if (at == levels.end() || failing.contains(endpoint_id)) return false;
    at->second = level;
    return true;
}

}  // namespace platform
