#pragma once
// The OSC packet layer: a subset of Open Sound Control 1.0, one reader and two writers. No socket
// and no state; any thread. One UDP datagram carries exactly one packet.
//
// Reader: messages and bundles nested to at most 8 bundle levels (the outermost and seven inside
// it; a ninth level is dropped whole). Each message is reduced to its address and its first
// numeric argument (i, f, T = 1, F = 0); s, b and N arguments are passed over; any other tag ends
// the scan. Bundle time tags are not read. Reading never fails and never reads outside the given
// bytes: a defect ends the reading at a fixed place and keeps what was read before it.
//
// Writers: messages only, with the tags i, f, s, T and F.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::engine::osc {

using Packet = std::vector<std::uint8_t>;

struct OscMessage {
    std::string address;          // never empty, starts with "/", valid UTF-8
    std::optional<double> value;  // the first numeric argument reached, if any
    friend bool operator==(const OscMessage&, const OscMessage&) = default;
};

// The bundles that may enclose a message: deeper ones are dropped.
inline constexpr int max_bundle_depth = 8;

std::vector<OscMessage> decode_osc_packet(std::span<const std::uint8_t> packet);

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
