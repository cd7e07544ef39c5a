#pragma once
// The link's datagrams: an 8-byte header ("ORLK", version 1, type, two per-type bytes) and then
// the fields of one message kind, little-endian. `Audio` (type 1) and `Tick` (type 2) carry the
// stream and the peer's clock; the control kinds 0..12 travel as type 16 + kind with one fixed
// length each.
//
//   encode_link_packet  writes a control message into a reused buffer; cannot fail
//   decode_link_packet  reads one received datagram, or none when it is not a valid one
//   write_audio_header  the 40-byte head of an `Audio` datagram (the sender writes the samples)
//
// Pure functions, safe on any thread. Decoding allocates nothing: an `Audio` message borrows its
// samples from the datagram it was decoded from.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "orrinlink/name_field.hpp"

namespace orrinlink {

inline constexpr std::array<std::uint8_t, 4> link_magic{'O', 'R', 'L', 'K'};
inline constexpr std::uint8_t link_version = 1;
inline constexpr std::size_t link_header_size = 8;
inline constexpr std::size_t audio_header_size = 40;
inline constexpr std::size_t tick_size = 40;
inline constexpr std::uint8_t audio_type = 1;
inline constexpr std::uint8_t tick_type = 2;
inline constexpr std::uint8_t control_type_base = 16;
inline constexpr std::uint8_t max_link_channels = 64;
// Audio flag bits.
inline constexpr std::uint16_t audio_flag_silent = 1u << 0;
inline constexpr std::uint16_t audio_flag_copy = 1u << 3;

using PeerId = std::array<std::uint8_t, 16>;

struct Announce {
    PeerId peer_id{};
    std::uint64_t instance = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t data_port = 0;
    std::uint8_t channels = 0;
    std::uint8_t return_channels = 0;
    std::uint8_t flags = 0;
    std::uint8_t mode = 0;
    NameField name{};
    bool operator==(const Announce&) const = default;
};
struct Claim {
    std::uint32_t session_id = 0;
    std::uint8_t byte_a = 1;
    std::uint8_t byte_b = 0;
    NameField name{};
    std::uint8_t byte_c = 3;
    std::uint16_t control_port = 0;
    bool operator==(const Claim&) const = default;
};
struct Accept {
    std::uint32_t session_id = 0;
    std::uint32_t sample_rate = 0;
    std::uint8_t channels = 0;
    std::uint8_t return_channels = 0;
    std::uint16_t max_period = 0;
    std::uint16_t control_port = 0;
    bool operator==(const Accept&) const = default;
};
struct Refuse {
    std::uint32_t session_id = 0;
    std::uint8_t reason = 0;
    bool operator==(const Refuse&) const = default;
};
struct ResendRequest {
    std::uint32_t session_id = 0;
    std::uint64_t first = 0;
    std::uint64_t end = 0;  // exclusive; a valid request has first < end
    bool operator==(const ResendRequest&) const = default;
};
struct PeerCounters {
    std::uint32_t session_id = 0;
    std::uint32_t underruns = 0;
    std::uint32_t gaps = 0;
    bool operator==(const PeerCounters&) const = default;
};
struct Close {
    std::uint32_t session_id = 0;
    bool operator==(const Close&) const = default;
};
struct Rename {
    PeerId peer_id{};
    NameField name{};
    bool operator==(const Rename&) const = default;
};
struct Reassign {
    PeerId announced_id{};
    PeerId new_id{};
    bool operator==(const Reassign&) const = default;
};
struct Command {
    std::uint32_t session_id = 0;
    std::uint32_t command_id = 0;
    std::uint8_t code = 0;
    std::uint32_t age_ms = 0;
    bool operator==(const Command&) const = default;
};
struct CommandStatus {
    std::uint32_t session_id = 0;
    std::uint32_t reply_counter = 0;
    std::uint32_t last_acked = 0;
    std::uint16_t flags = 0;
    std::uint16_t playing = 0;
    std::uint32_t number = 0;
    NameField name{};
    bool operator==(const CommandStatus&) const = default;
};
struct SessionRequest {
    std::uint32_t session_id = 0;
    std::uint32_t sequence = 0;
    std::uint32_t value = 0;
    std::uint16_t word = 0;
    std::uint16_t byte = 0;
    bool operator==(const SessionRequest&) const = default;
};
struct SessionReport {
    std::uint32_t session_id = 0;
    std::uint32_t value1 = 0;
    std::uint32_t request_value = 0;
    std::uint32_t value2 = 0;
    std::uint32_t value3 = 0;
    std::uint32_t value4 = 0;
    std::uint32_t value5 = 0;
    std::uint32_t value6 = 0;
    std::uint16_t request_word = 0;
    std::uint16_t flags = 0;
    std::uint32_t acked_sequence = 0;
    std::uint8_t result_code = 0;
    std::uint32_t level_bits = 0;  // an f32, kept as its bits so that it compares and copies exactly
    std::uint32_t value7 = 0;
    std::uint16_t value8 = 0;
    std::uint16_t value9 = 0;
    bool operator==(const SessionReport&) const = default;
};

struct Audio {
    std::uint8_t channels = 0;
    std::uint32_t session_id = 0;
    std::uint32_t sequence = 0;
    std::uint64_t position = 0;
    std::uint16_t frames = 0;
    std::uint16_t flags = 0;
    std::uint32_t tick_echo = 0;
    std::span<const std::uint8_t> samples;  // 4 x channels x frames bytes, empty when silent

    bool silent() const noexcept { return (flags & audio_flag_silent) != 0; }
    // Sample i (frame-major) of a non-silent block.
    float sample(std::size_t i) const noexcept;
};
struct Tick {
    std::uint32_t session_id = 0;
    std::uint32_t sequence = 0;
    std::uint64_t position = 0;
    std::uint32_t period = 0;
    std::uint32_t fill = 0;
    std::uint32_t lead = 0;
    std::uint32_t peer_value = 0;  // offset 36, read but not acted on
    bool operator==(const Tick&) const = default;
};

// The control kinds, in kind order (kind k is alternative k).
using LinkControl = std::variant<Announce, Claim, Accept, Refuse, ResendRequest, PeerCounters, Close, Rename,
                                 Reassign, Command, CommandStatus, SessionRequest, SessionReport>;
inline constexpr std::array<std::size_t, 13> control_lengths{140, 112, 52, 16, 32, 20, 12, 88, 40, 24, 96, 32, 64};

using LinkMessage = std::variant<Audio, Tick, LinkControl>;

// Empties `buffer`, then writes the message's datagram into it.
void encode_link_packet(const LinkControl& message, std::vector<std::uint8_t>& buffer);

std::optional<LinkMessage> decode_link_packet(std::span<const std::uint8_t> bytes) noexcept;

// Writes the 40-byte `Audio` head into `out` (the samples follow it when flag bit 0 is clear).
void write_audio_header(std::span<std::uint8_t, audio_header_size> out, std::uint8_t channels,
                        std::uint32_t session_id, std::uint32_t sequence, std::uint64_t position,
                        std::uint16_t frames, std::uint16_t flags, std::uint32_t tick_echo) noexcept;

// The session id a message carries at offset 8, or none for the kinds without one
// (Announce, Rename, Reassign).
std::optional<std::uint32_t> session_of(const LinkMessage& message) noexcept;

}  // namespace orrinlink
