#pragma once
// The wire layer of network MIDI: AppleMIDI session packets (IN, OK, NO, BY), clock
// synchronisation (CK) and RTP-MIDI data packets (RFC 6295 in RTP). Plain functions without
// sockets or state of their own; a session's `RtpMidiStream` carries what outlives one packet.
//
// Subset: IN/OK/NO/BY and CK counts 0 to 2 are built; RTP-MIDI is built without CSRC, padding,
// extension or journal, payload type 97, one command list per packet. Reading takes the command
// list only (journal, sequence number, timestamp and delta times are not used). Malformed input
// never fails loudly: control datagrams decode as `Unrecognised` or `NotAppleMidi`, a data packet
// is dropped from its first fault on. All numbers on the wire are big-endian.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rtpmidi {

using Bytes = std::vector<std::uint8_t>;
using ClockPacket = std::array<std::uint8_t, 36>;

// Largest command list a data packet carries (12-bit length).
inline constexpr std::size_t max_command_list = 4095;

// Session packet: FF FF, the two command letters ("IN", "OK", "NO", "BY"), version 2, token,
// SSRC and, when `name` is given, the name's bytes and one 0x00.
Bytes encode_session_packet(std::string_view command, std::uint32_t token, std::uint32_t ssrc,
                            std::optional<std::string_view> name = std::nullopt);
// The 36-byte CK packet.
ClockPacket encode_clock_packet(std::uint32_t ssrc, std::uint8_t count, std::uint64_t ts1, std::uint64_t ts2,
                                std::uint64_t ts3);
// The answers to a received CK, in sending order: count 0 → CK 1; count 1 → CK 2 and, while
// `rounds_left` > 0 (lowered by one), a CK 0 that opens the next exchange; count 2 or more → none.
std::vector<ClockPacket> clock_sync_replies(std::uint32_t ssrc, std::uint64_t now, std::uint8_t count,
                                            std::uint64_t ts1, std::uint64_t ts2, std::uint8_t& rounds_left);
// 100-microsecond units since `start` on the monotonic clock; 0 before it.
std::uint64_t session_clock_ticks(std::chrono::steady_clock::time_point start) noexcept;
std::uint64_t session_clock_ticks(std::chrono::steady_clock::time_point start,
                                  std::chrono::steady_clock::time_point now) noexcept;

namespace control {
struct Invitation {
    std::uint32_t token = 0, ssrc = 0;
    std::string name;
    friend bool operator==(const Invitation&, const Invitation&) = default;
};
struct InvitationAccepted {
    std::uint32_t token = 0, ssrc = 0;
    std::string name;
    friend bool operator==(const InvitationAccepted&, const InvitationAccepted&) = default;
};
struct InvitationRejected {
    std::uint32_t token = 0;
    friend bool operator==(const InvitationRejected&, const InvitationRejected&) = default;
};
struct EndSession {
    friend bool operator==(const EndSession&, const EndSession&) = default;
};
struct ClockSync {
    std::uint8_t count = 0;
    std::array<std::uint64_t, 3> timestamps{};
    friend bool operator==(const ClockSync&, const ClockSync&) = default;
};
// An AppleMIDI datagram of another command, or shorter than its command needs.
struct Unrecognised {
    friend bool operator==(const Unrecognised&, const Unrecognised&) = default;
};
// Not AppleMIDI: on the data port, the cue to read it as RTP-MIDI.
struct NotAppleMidi {
    friend bool operator==(const NotAppleMidi&, const NotAppleMidi&) = default;
};
}  // namespace control

using ControlPacket = std::variant<control::Invitation, control::InvitationAccepted, control::InvitationRejected,
                                   control::EndSession, control::ClockSync, control::Unrecognised,
                                   control::NotAppleMidi>;

ControlPacket decode_control_packet(std::span<const std::uint8_t> datagram);
// The name of an IN or OK: the bytes from offset 16 to the first 0x00 (or the end), as UTF-8 with
// every invalid sequence replaced by U+FFFD.
std::string decode_session_name(std::span<const std::uint8_t> datagram);

// Per-session stream state: the session clock's origin, the local SSRC, the number of the last
// data packet sent and the running status carried from one received packet to the next. Touched
// by its session's task alone.
struct RtpMidiStream {
    std::chrono::steady_clock::time_point start{};
    std::uint32_t ssrc = 0;
    std::uint16_t sequence = 0;
    std::uint8_t running_status = 0;
};

// One data packet for a command list of 1 to 4095 bytes; advances the sequence number.
Bytes encode_midi_packet(RtpMidiStream& stream, std::span<const std::uint8_t> command_list);

using MessageCallback = std::function<void(std::span<const std::uint8_t>)>;
// Calls `deliver` once per complete MIDI message of the packet's command list, in order.
void decode_midi_packet(RtpMidiStream& stream, const MessageCallback& deliver, std::span<const std::uint8_t> datagram);

}  // namespace rtpmidi
