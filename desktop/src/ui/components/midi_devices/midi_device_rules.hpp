#pragma once
// The MIDI device form's rules, apart from the page: the port choices, the RTP-MIDI port that
// follows the peer, the port stepper's range and the loopback warning.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/dropdown/dropdown.hpp"
#include "engine/devices.hpp"

namespace tolvane::ui::components::midi_devices {

// Shown while the selected device has no status yet.
inline constexpr std::string_view starting_text = "Starting…";

// 5008 while the peer is blank (after Unicode white space is trimmed): the device waits for an
// invitation; 5004 once it invites a peer.
std::uint16_t default_rtp_port(std::string_view host);

// "None", then the saved port as "{} (not connected)" when it is not among the present ports,
// then the present ports in their order.
std::vector<shared_ui::components::DropdownOption> midi_device_options(std::string_view saved,
                                                                       const std::vector<std::string>& present);

// The stepper's number as an RTP-MIDI port: clamped to 1..65534, the fraction dropped; none for
// NaN, which leaves the port as it was.
std::optional<std::uint16_t> rtp_port_from_stepper(double value);

// A new peer text: the port follows it while it is the default of the old peer, so a port the
// operator chose stays.
void set_peer(engine::MidiDevice& device, std::string host);

// The port pair is one port with notes acted on: what the device sends may come back as cues.
bool shows_loopback_warning(const engine::MidiDevice& device);

// "Port" and "Network" as the Connection choice stores them; anything else reads as Port.
std::string_view kind_value(engine::MidiDeviceKind kind);
engine::MidiDeviceKind kind_from_value(std::string_view value);

}  // namespace tolvane::ui::components::midi_devices
