/*
 * Builds the lower-case id text that names an audio device, brings the bare and mixed-case
 * spellings to that form, and makes outputs with a fresh id.
 */
#include "engine/output.hpp"

#include <algorithm>
#include <utility>

#include "core/record_id.hpp"

namespace tolvane::engine {

namespace {

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
}

}  // namespace

std::string audio_device_id(std::string_view host, std::string_view backend_id) {
    std::string out = lower_ascii(host);
    out += ':';
    out += backend_id;
    return out;
}

std::string canonical_output_device(std::string_view type, std::string_view device) {
    const std::string host = lower_ascii(type);
    if (device.empty() || (host != "wasapi" && host != "asio")) return std::string(device);
    const std::string prefix = host + ":";
    // The min keeps the slice inside a short device text. "WASAPI:out0" loses its seven-character
    // prefix and "out0" loses nothing, so both end as "wasapi:out0"; the id's own case stays.
    if (lower_ascii(device.substr(0, std::min(device.size(), prefix.size()))) == prefix) device.remove_prefix(prefix.size());
    return audio_device_id(host, device);
}

Output new_output(std::string name) {
    Output output;
    output.id = core::new_record_id();
    output.name = std::move(name);
    return output;
}

}  // namespace tolvane::engine
