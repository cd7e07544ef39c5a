#pragma once
// Sending MIDI to a MIDI device, whatever carries it: a port device through the output port the
// hub keeps open (`midi_output_table`), a network device through its RTP-MIDI session as one
// command list. Runs on the caller's thread (control sends, "mtc-out"); the table lock is held
// only for a look-up or a removal, never during a send; a connection's own lock serialises the
// senders of one port.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/playback/control/control_settings.hpp"
#include "engine/timecode/mtc_output.hpp"
#include "platform/midi_ports.hpp"

namespace tolvane::engine::midi {

// Log target of the hub, which also carries the port path's send failures.
inline constexpr std::string_view hub_log_target = "Tolvane::engine::midi::hub";

// One open output port, shared by the table and the senders holding it. The port is reset and
// closed when the last holder lets go.
struct MidiOutputPort {
    explicit MidiOutputPort(std::unique_ptr<platform::MidiOutputConnection> c) : connection(std::move(c)) {}
    std::mutex lock;
    std::unique_ptr<platform::MidiOutputConnection> connection;
};

struct MidiOutputTable {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<MidiOutputPort>, std::less<>> ports;
};
MidiOutputTable& midi_output_table();

// True when the bytes were handed to the port or queued for the session.
bool send_midi_message(std::string_view device_id, std::span<const std::uint8_t> bytes);

// The complete messages in a byte stream, each with its own status byte (running status
// expanded, real-time bytes on their own, SysEx whole and without a length limit); unfinished
// ones are dropped.
std::vector<std::vector<std::uint8_t>> split_midi_messages(std::span<const std::uint8_t> bytes);
// The RTP-MIDI command list of the same messages: the first without a delta time, every later
// one after the delta-time byte 00.
std::vector<std::uint8_t> midi_to_command_list(std::span<const std::uint8_t> bytes);

// The sender the MIDI timecode output uses.
class MidiEngineSender final : public timecode::MidiMessageSender {
public:
    bool send_midi_message(std::string_view device_id, std::span<const std::uint8_t> bytes) override {
        return midi::send_midi_message(device_id, bytes);
    }
};

// The MIDI output of control tracks and control devices.
class MidiEngineControlOutput final : public playback::control::MidiOutput {
public:
    bool send_midi_message(std::string_view device_id, std::span<const std::uint8_t> bytes) override {
        return midi::send_midi_message(device_id, bytes);
    }
};

}  // namespace tolvane::engine::midi
