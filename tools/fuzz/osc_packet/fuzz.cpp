// OSC datagrams arrive from any host on the network, and OSC command texts from project files of
// other desks. Input: the first byte chooses the reader or the writer, the rest is the datagram
// or the text.
#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/utf8.hpp"
#include "engine/osc/osc_packet.hpp"
#include "engine/text.hpp"

using namespace tolvane::engine::osc;
using tolvane::engine::split_unicode_space;

namespace {
std::uint32_t be32(const Packet& p, std::size_t at) {
    return (std::uint32_t{p[at]} << 24) | (std::uint32_t{p[at + 1]} << 16) | (std::uint32_t{p[at + 2]} << 8) | p[at + 3];
}
// The first i, f, T or F argument of a written message, found by walking its layout.
std::optional<double> first_number(const Packet& p, std::size_t address_length) {
    std::size_t tags = (address_length / 4 + 1) * 4;
    std::size_t end = tags;
    while (p[end] != 0) ++end;
    std::size_t data = (end / 4 + 1) * 4;
    for (std::size_t t = tags + 1; t < end; ++t) {
        switch (p[t]) {
            case 'i': return static_cast<double>(static_cast<std::int32_t>(be32(p, data)));
            case 'f': return static_cast<double>(std::bit_cast<float>(be32(p, data)));
            case 'T': return 1.0;
            case 'F': return 0.0;
            default: {
                std::size_t z = data;
                while (p[z] != 0) ++z;
                data = (z / 4 + 1) * 4;
            }
        }
    }
    return std::nullopt;
}
// Equal lists, a NaN value equal to a NaN value (the reader passes any float on).
bool same_messages(const std::vector<OscMessage>& a, const std::vector<OscMessage>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].address != b[i].address || a[i].value.has_value() != b[i].value.has_value()) return false;
        if (a[i].value && *a[i].value != *b[i].value && !(std::isnan(*a[i].value) && std::isnan(*b[i].value)))
            return false;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto rest = std::span<const std::uint8_t>(data + 1, size - 1);
    if (data[0] & 1) {
        // The reader stays within the bytes (the sanitizers check), places a failure inside them
        // and yields only addresses that begin with "/".
        const auto messages = decode_osc_packet(rest);
        if (!messages) {
            if (messages.error().at > rest.size()) __builtin_trap();
        } else {
            for (const auto& message : *messages)
                if (message.address.empty() || message.address.front() != '/') __builtin_trap();
        }
        // A message fares the same alone and as a bundle's one element: a malformed element fails
        // the whole bundle, at the same place.
        Packet bundle = osc_keepalive_bundle();
        if (rest.size() >= 8 && std::equal(bundle.begin(), bundle.begin() + 8, rest.begin())) return 0;
        for (const int shift : {24, 16, 8, 0}) bundle.push_back(static_cast<std::uint8_t>(rest.size() >> shift));
        bundle.insert(bundle.end(), rest.begin(), rest.end());
        const auto wrapped = decode_osc_packet(bundle);
        if (wrapped.has_value() != messages.has_value()) __builtin_trap();
        if (messages && !same_messages(*wrapped, *messages)) __builtin_trap();
        if (!messages && (wrapped.error().what != messages.error().what || wrapped.error().at != messages.error().at + 20))
            __builtin_trap();
        return 0;
    }
    // What the writer makes reads back: its address and its first number.
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    // OSC strings end at a NUL: a text holding one cannot be written faithfully (project files,
    // being XML, never hold one).
    if (text.find('\0') != std::string_view::npos) return 0;
    const bool booleans = data[0] & 2;
    const auto packet = osc_message_from_text(text, booleans);
    if (!packet) return 0;
    if (packet->size() % 4 != 0) __builtin_trap();
    // The reader stops at a string that is not UTF-8; the texts of project files always are.
    if (!core::is_valid_utf8(text)) return 0;
    // Whatever the writer makes is a well-formed packet.
    const auto messages = decode_osc_packet(*packet);
    if (!messages || messages->size() != 1) __builtin_trap();
    const OscMessage& message = messages->front();
    if (message.address != split_unicode_space(text).front()) __builtin_trap();
    if (first_number(*packet, message.address.size()) != message.value) __builtin_trap();
    return 0;
}
