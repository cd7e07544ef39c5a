// Anyone on the network can send a datagram to the discovery port; the listener reads a Ping
// from it and files it in its table. Whatever arrives: a Ping read from it is written back by
// our own JSON writer and read again unchanged, and the desk it makes is listed with a clean
// name (valid UTF-8, at most 120 characters, no control character).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/utf8.hpp"
#include "engine/json_text.hpp"
#include "engine/send/desk_discovery.hpp"
#include "engine/send/discovery_ping.hpp"

namespace send = tolvane::engine::send;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto ping = send::decode_ping(std::span(data, size));
    if (!ping) return 0;
    std::string again = "{\"name\":";
    tolvane::engine::append_json_string(again, ping->name);
    again += ",\"port\":" + std::to_string(ping->port) + ",\"version\":";
    tolvane::engine::append_json_string(again, ping->version);
    again += "}";
    const auto reread = send::decode_ping(std::span(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()));
    if (!reread || *reread != *ping) __builtin_trap();

    send::DeskDiscovery desks(send::LocalAddresses{}, std::nullopt);
    const auto now = runtime::TimePoint(std::chrono::hours(1));
    desks.hear(send::Ipv4{10, 0, 0, 1}, *ping, now);
    const auto list = desks.settle(now);
    if (!list || list->size() != 1) __builtin_trap();
    const std::string& name = list->front().name;
    if (!core::is_valid_utf8(name)) __builtin_trap();
    std::size_t characters = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F)) __builtin_trap();
        if ((c & 0xC0) != 0x80) ++characters;
    }
    if (characters > 120) __builtin_trap();
    return 0;
}
