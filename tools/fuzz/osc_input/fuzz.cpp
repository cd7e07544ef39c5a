// The OSC control input takes datagrams from any host on the network: each one is read as an OSC
// packet and every message mapped to a playback command.
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "engine/osc/osc_packet.hpp"
#include "engine/osc_input/osc_commands.hpp"

using namespace tolvane::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto messages = osc::decode_osc_packet(std::span<const std::uint8_t>(data, size));
    if (!messages) return 0;  // nothing of a malformed datagram is carried out
    for (const auto& message : *messages) {
        const auto action = osc_input::osc_playback_action(message);
        // A release (a first number of 0) never becomes a command.
        if (action && message.value && *message.value == 0.0) __builtin_trap();
        if (action) (void)osc_input::playback_action_debug(*action);
        (void)osc_input::osc_value_debug(message.value);
    }
    return 0;
}
