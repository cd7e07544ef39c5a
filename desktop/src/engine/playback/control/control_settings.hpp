#pragma once
// The fixed ports and periods of the control connections. Consoles listen on their own ports and
// these values match them; they are settings of the code only so that tests can run fake
// consoles on ports the system chooses and with short periods.
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

namespace tolvane::engine::playback::control {

using namespace std::chrono_literals;

struct ControlSettings {
    std::uint16_t grandma2_port = 30000;  // grandMA2 command line (TCP)
    std::uint16_t sq_port = 51325;        // Allen & Heath SQ MIDI (TCP)
    std::uint16_t wing_port = 2223;       // Behringer Wing OSC (UDP)

    std::chrono::milliseconds osc_keepalive_period = 5s;
    std::chrono::milliseconds grandma2_connect_timeout = 1s;
    std::chrono::milliseconds grandma2_drain = 250ms;  // after the line was written
    std::chrono::milliseconds sq_connect_timeout = 3s;  // name resolution and every attempt
    std::chrono::milliseconds sq_retry_pause = 3s;      // after a failed attempt or a lost connection
    std::chrono::milliseconds wing_tick_period = 8s;
    std::chrono::milliseconds wing_silence = 20s;       // longer without a datagram: not answering
};

// The log target of the control devices.
inline constexpr std::string_view log_target = "Tolvane::engine::playback::control";

// `send_midi_message` of the MIDI hub: sends one message to the MIDI device with that id (an
// output port or a network session). True when it went out; false when no MIDI device has the id,
// the device has no open output, or the output refused the message (the MIDI code logs why).
class MidiOutput {
public:
    virtual ~MidiOutput() = default;
    virtual bool send_midi_message(std::string_view device_id, std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace tolvane::engine::playback::control
