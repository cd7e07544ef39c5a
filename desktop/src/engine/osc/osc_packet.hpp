#pragma once
// The OSC packet layer: a subset of Open Sound Control 1.0, one reader and two writers. No socket
// and no state; any thread. One UDP datagram carries exactly one packet.
//
// Reader: messages and bundles nested to at most 8 bundle levels (the outermost and seven inside
// it; a ninth level is dropped whole, and counted in the notes so that the input can say so).
// Each message is reduced to its address and its first numeric argument (i, f, T = 1, F = 0);
// s, b and N arguments are passed over. Bundle time tags
// are not read. A packet is read whole or not at all: anything that is not a well-formed packet
// (an argument cut short, a string without its NUL, a blob running past the end, a tag other than
// i f s b T F N, bytes after the last argument, a bundle element that is not a well-formed
// packet) fails the whole datagram, so a console's GO never fires from a datagram that was cut or
// forged halfway. Reading never reads outside the given bytes.
//
// Kept from senders that are loose about it: a message without a type tag string, a tag string
// without its leading "," (or with several), the padding after the last part missing at the end
// of the datagram, and bundle element sizes that are not multiples of 4.
//
// Writers: messages only, with the tags i, f, s, T and F.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.hpp"

namespace tolvane::engine::osc {

using Packet = std::vector<std::uint8_t>;

struct OscMessage {
    std::string address;          // never empty, starts with "/", valid UTF-8
    std::optional<double> value;  // the first numeric argument, if any
    friend bool operator==(const OscMessage&, const OscMessage&) = default;
};

// Why a datagram is not a well-formed packet: what, and the offset in the datagram where it was
// found. Never allocates: a flood of bad datagrams costs no heap.
struct OscDecodeError {
    std::string_view what;  // a fixed text, such as "string without its NUL"
    std::size_t at = 0;
    friend bool operator==(const OscDecodeError&, const OscDecodeError&) = default;
};

// "string without its NUL at byte 12".
std::string osc_decode_error_text(const OscDecodeError& error);

// The bundles that may enclose a message: deeper ones are dropped.
inline constexpr int max_bundle_depth = 8;

// What a well-formed packet held that was passed over.
struct OscDecodeNotes {
    std::size_t too_deep_bundles = 0;  // bundles below max_bundle_depth levels, dropped unread
};

// Every message of the packet in packet order (bundle elements in order and depth first), or why
// the packet is not well formed. An empty bundle is well formed and holds no message. `notes`,
// when given, counts what was passed over.
core::expected<std::vector<OscMessage>, OscDecodeError> decode_osc_packet(std::span<const std::uint8_t> packet,
                                                                          OscDecodeNotes* notes = nullptr);

// One message from a line of text: an address, then arguments separated by Unicode white space
// (no quoting). A 32-bit decimal integer is i, another decimal number or inf/infinity (any case)
// is f, the exact words "true" and "false" are T and F when `bool_tags` is set, anything else
// (nan included) is s. None when the text holds no word or its first word does not begin with "/".
std::optional<Packet> osc_message_from_text(std::string_view text, bool bool_tags);

// The message "/cmd" with the whole command line as its one string argument, unchanged.
Packet osc_cmd_message(std::string_view command_line);

// An empty bundle with the time tag "immediately": what a connection sends to keep a device
// answering.
Packet osc_keepalive_bundle();

}  // namespace tolvane::engine::osc
