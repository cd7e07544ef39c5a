#pragma once
// The system's MIDI ports: list, open and close inputs and outputs, send one message. The MIDI
// hub owns the connections; input callbacks run on the library's own thread, one call at a time
// per port.
//
// Failures are texts for the log, in the words the desk has always used: "invalid port" (the
// port is gone), "could not create Windows MM MIDI input port", "could not create Windows MM MIDI
// output port", and for sends "message to be sent must not be empty", "non-sysex message must
// not be longer than 3 bytes", "sending non-sysex message failed", "sending sysex message
// failed".
//
// Linux: RtMidi on the ALSA sequencer (`make_alsa_midi_ports`). Port names leave out ALSA's
// trailing "client:port" numbers, which change on replug. Without a sequencer (no /dev/snd/seq)
// there are no ports. The test double is platform/testing/scripted_midi_ports.hpp.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/expected.hpp"

namespace platform {

struct MidiPortInfo {
    std::string name;
    std::string id;  // the system's identifier, to find the same device again
    friend bool operator==(const MidiPortInfo&, const MidiPortInfo&) = default;
};

// Receives bytes in arrival order; a message may be split over calls or several may share one.
using MidiReceive = std::function<void(std::span<const std::uint8_t>)>;

// Closing (destruction) stops the port: afterwards the callback is no longer called.
class MidiInputConnection {
public:
    virtual ~MidiInputConnection() = default;
};

// Closing (destruction) turns the port's sounding notes off (All Notes Off on 16 channels) and
// closes it.
class MidiOutputConnection {
public:
    virtual ~MidiOutputConnection() = default;
    // One message: a whole SysEx (first byte F0) or a short message of 1 to 3 bytes.
    virtual core::expected<void, std::string> send(std::span<const std::uint8_t> message) = 0;
};

class MidiPortLibrary {
public:
    virtual ~MidiPortLibrary() = default;
    // Ports in the system's order.
    virtual std::vector<MidiPortInfo> list_inputs() = 0;
    virtual std::vector<MidiPortInfo> list_outputs() = 0;
    // Active Sensing (FE) never reaches `receive`; SysEx, clock and timecode do.
    virtual core::expected<std::unique_ptr<MidiInputConnection>, std::string> open_input(const MidiPortInfo& port,
                                                                                        MidiReceive receive) = 0;
    virtual core::expected<std::unique_ptr<MidiOutputConnection>, std::string> open_output(
        const MidiPortInfo& port) = 0;
};

// RtMidi on the ALSA sequencer.
std::unique_ptr<MidiPortLibrary> make_alsa_midi_ports();

// "Midi Through:Midi Through Port-0 14:0" → "Midi Through:Midi Through Port-0".
std::string strip_alsa_port_numbers(std::string name);

// Whether a short message is refused before it reaches the system: the text, or empty.
std::string midi_send_refusal(std::span<const std::uint8_t> message);

}  // namespace platform
