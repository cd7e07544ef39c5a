/*
 * Holds the decisions behind the MIDI device form as plain functions of their arguments, with no
 * store or signals; set_peer alone changes what it is given.
 */
#include "ui/components/midi_devices/midi_device_rules.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/text.hpp"

namespace tolvane::ui::components::midi_devices {

std::uint16_t default_rtp_port(std::string_view host) { return engine::trim_unicode_space(host).empty() ? 5008 : 5004; }

std::vector<shared_ui::components::DropdownOption> midi_device_options(std::string_view saved,
                                                                       const std::vector<std::string>& present) {
    std::vector<shared_ui::components::DropdownOption> options;
    options.reserve(present.size() + 2);
    options.push_back({"", "None"});
    // Keeps the saved port selectable while it is absent: saved "A" with only "B" present gives
    // "None", "A (not connected)", "B".
    if (!saved.empty() && std::find(present.begin(), present.end(), saved) == present.end())
        options.push_back({std::string(saved), fmt::format("{} (not connected)", saved)});
    for (const auto& port : present) options.push_back({port, port});
    return options;
}

std::optional<std::uint16_t> rtp_port_from_stepper(double value) {
    // Must precede the clamp, which lets NaN through to an undefined integer conversion. Otherwise
    // 70000 gives 65534 and 0.4 gives 1.
    if (std::isnan(value)) return std::nullopt;
    return static_cast<std::uint16_t>(std::clamp(value, 1.0, 65534.0));
}

void set_peer(engine::MidiDevice& device, std::string host) {
    // Compares against the old host, so it has to run before the host is replaced. From a blank
    // peer to "studio", port 5008 becomes 5004 while 6000 stays.
    if (device.port == default_rtp_port(device.host)) device.port = default_rtp_port(host);
    device.host = std::move(host);
}

bool shows_loopback_warning(const engine::MidiDevice& device) {
    // Two ports left at "None" are equal too, hence the test for an empty input.
    return device.kind == engine::MidiDeviceKind::Port && device.listen && !device.input.empty() &&
           device.input == device.output;
}

std::string_view kind_value(engine::MidiDeviceKind kind) {
    return kind == engine::MidiDeviceKind::Network ? "Network" : "Port";
}

engine::MidiDeviceKind kind_from_value(std::string_view value) {
    return value == "Network" ? engine::MidiDeviceKind::Network : engine::MidiDeviceKind::Port;
}

}  // namespace tolvane::ui::components::midi_devices
