#pragma once
// Incoming MIDI: what arrives on a port device's input (through the hub's receive callback) or
// from a network device's session, turned into clock updates (MIDI timecode quarter frames) and
// main-window commands (MMC as transport commands, note-ons as cue numbers).
//
// MTC moves the clocks of every timecode source fed by the device; MMC and cue notes act only for
// devices with `listen` on, and per port only through the first listening device that uses it.
// Receive callbacks run on the port library's threads and return quickly: they lock only the
// quarter-frame table, and never while a clock is written or an event posted.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/devices.hpp"
#include "engine/midi/midi_stream.hpp"
#include "engine/timecode/timecode_fps.hpp"

namespace tolvane::engine::midi {

// The state handed with one opened input port to its receive callback.
struct MidiInputReceiver {
    explicit MidiInputReceiver(std::string port) : port_name(std::move(port)) {}
    MidiStreamAssembler assembler{default_sysex_limit};
    std::string port_name;
};

// The receive callback of an input port: assembles messages and hands each to every port device
// on that input.
void receive_port_midi(MidiInputReceiver& receiver, std::span<const std::uint8_t> bytes);
// The message callback of a network device's session: one complete message.
void receive_network_midi(std::string_view device_id, std::span<const std::uint8_t> message);
// Acts on one complete message of one device.
void handle_midi_message(const MidiDevice& device, std::span<const std::uint8_t> message, bool may_act);

// The quarter frames of one MIDI timecode source.
struct QuarterFrameAssembly {
    std::array<std::uint8_t, 8> pieces{};
    std::uint8_t next_piece = 0;  // 8: wait for the next piece 0
};
// Applies one quarter-frame data byte; the label when piece 7 completes a run 0..7 in order.
std::optional<timecode::TimecodeLabel> apply_quarter_frame(QuarterFrameAssembly& assembly, std::uint8_t data) noexcept;
// The frame a completed label stands for at the source's rate (frames 25 at 25 fps read as 24,
// 24 at 24 fps as 23), or none when a field is out of range.
std::optional<std::int64_t> mtc_label_frame(const timecode::TimecodeLabel& label, timecode::TimecodeFps fps) noexcept;
// How old the label's frame + 1 is when piece 7 arrives: 0.75 frame, in nanoseconds.
std::uint64_t mtc_anchor_age_ns(timecode::TimecodeFps fps) noexcept;

}  // namespace tolvane::engine::midi
