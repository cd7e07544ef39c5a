#pragma once
// The Timecode tab's writes into the open project and its vocabulary. Every edit goes straight
// into the store, found by the source's id when the event arrives, so a handler made before a
// reorder or a deletion never edits another source; an id that is gone changes nothing. Fields
// of one kind (the sending of an output, the driver of an input) are written only while the
// source is of that kind, so an event that arrives after the kind changed writes nothing.
//
// The option lists are built afresh at each render and never stored. UI thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/dropdown/dropdown.hpp"
#include "core/duration.hpp"
#include "engine/devices.hpp"
#include "engine/state/global_store.hpp"
#include "engine/timecode/network_interfaces.hpp"

namespace tolvane::ui::components::timecode_sources {

using shared_ui::components::DropdownOption;
using OptionList = std::vector<DropdownOption>;

inline constexpr std::string_view artnet_driver = "Art-Net";
inline constexpr std::string_view midi_driver = "MIDI";

// "Input", "Output".
const OptionList& kind_options();
std::string_view kind_value(engine::TimecodeKind kind) noexcept;
// "24" "25" "29.97 DF" "30", labelled "24 fps" ... "29.97 fps DF".
const OptionList& frame_rate_options();
// The value of one of the four choices; any other text is 25 fps.
engine::FrameRate frame_rate_from_value(std::string_view value) noexcept;

// "Art-Net", "MIDI", "Orrin Link", then the audio hosts present among the input devices
// ("WASAPI": PulseAudio sources, "ASIO": JACK capture ports).
OptionList timecode_driver_options(const engine::state::DeviceTable& inputs);
// ("", "None"), then each show output (id, name) in project order.
OptionList audio_output_options(const engine::state::AppStore& store);
// The project's MIDI devices (id, name) in project order.
OptionList midi_device_choices(const engine::state::AppStore& store);
// The listed audio-link peers (id, name), then the saved peer "Not seen now" when it is not listed.
OptionList link_peer_options(const std::vector<engine::state::DeviceEntry>& peers, std::string_view device);
// Channels 0..count-1 labelled 1..count, then `keep` on its own when it lies beyond them (a saved
// channel of a device that reports fewer, or none).
OptionList channel_options(std::uint16_t count, std::optional<std::uint16_t> keep);
// One optional "+" then digits up to 65535; anything else is channel 0.
std::uint16_t parse_timecode_channel(std::string_view value) noexcept;
// "All" (""), the saved interface "{} (disconnected)" when no listed address has exactly its
// name, then each listed address as its name, labelled "{name} ({address})".
OptionList artnet_interface_options(std::string_view saved,
                                    const std::vector<engine::timecode::InterfaceAddress>& interfaces);

// Position of the source with this id; none when it is gone.
std::optional<std::size_t> timecode_source_index(const engine::state::AppStore& store, std::string_view id);

bool set_source_name(engine::state::AppStore& store, std::string_view id, std::string name);
// Output unless exactly "Input"; the channel starts again at 0.
bool set_source_kind(engine::state::AppStore& store, std::string_view id, std::string_view value);
bool set_source_frame_rate(engine::state::AppStore& store, std::string_view id, std::string_view value);

// Output sources.
bool set_audio_output(engine::state::AppStore& store, std::string_view id, std::string value);
bool toggle_artnet(engine::state::AppStore& store, std::string_view id);
bool set_artnet_interface(engine::state::AppStore& store, std::string_view id, std::string value);
bool set_mtc_device(engine::state::AppStore& store, std::string_view id, std::string value);
bool toggle_control(engine::state::AppStore& store, std::string_view id);

// Input sources. A new driver clears the device and the channel; a new peer or audio device
// clears the channel; a new MIDI device keeps it.
bool set_input_driver(engine::state::AppStore& store, std::string_view id, std::string value);
bool set_input_midi_device(engine::state::AppStore& store, std::string_view id, std::string value);
bool set_input_device(engine::state::AppStore& store, std::string_view id, std::string value);
bool set_input_channel(engine::state::AppStore& store, std::string_view id, std::string_view value);
bool set_freewheel(engine::state::AppStore& store, std::string_view id, core::Duration freewheel);

}  // namespace tolvane::ui::components::timecode_sources
