/*
 * Turns one datagram into a `Ping`, or into nothing at the first check that fails. `decode_ping`
 * parses the JSON and picks three values from either the array or the object form; both forms then
 * share `ping_of` for the types and `port_of` for the port's range. No state is kept between
 * datagrams.
 */
#include "engine/send/discovery_ping.hpp"

#include <string_view>

#include "engine/json_reader.hpp"

namespace tolvane::engine::send {
namespace {

using nlohmann::json;

std::optional<std::uint16_t> port_of(const json& value) {
    // Non-negative integers only: 80.0, 8e1 and -0 are numbers of another kind to the reader, and
    // the sender never writes one.
    if (!value.is_number_unsigned()) return std::nullopt;
    // Read at 64 bits so the range check sees the full number: 65537 narrowed first would pass as
    // port 1.
    const auto n = value.get<std::uint64_t>();
    if (n > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(n);
}

std::optional<remote_protocol::Ping> ping_of(const json& name, const json& port, const json& version) {
    // Only the types are checked, so an empty name or version passes.
    if (!name.is_string() || !version.is_string()) return std::nullopt;
    const auto number = port_of(port);
    if (!number) return std::nullopt;
    return remote_protocol::Ping{name.get<std::string>(), *number, version.get<std::string>()};
}

}  // namespace

std::optional<remote_protocol::Ping> decode_ping(std::span<const std::uint8_t> datagram) {
    const std::string_view text(reinterpret_cast<const char*>(datagram.data()), datagram.size());
    const auto document = read_json_document(text);
    if (!document) return std::nullopt;
    const json& value = document->value;
    if (value.is_array()) {
        // Must come before the indexing, which relies on three elements being there.
        if (value.size() != 3) return std::nullopt;
        return ping_of(value[0], value[1], value[2]);
    }
    if (!value.is_object()) return std::nullopt;
    for (const char* member : {"name", "port", "version"}) {
        // A repeated member is refused rather than letting one of its values win. The `contains`
        // check also keeps the `at` calls below from throwing.
        if (document->doubled.contains(member) || !value.contains(member)) return std::nullopt;
    }
    return ping_of(value.at("name"), value.at("port"), value.at("version"));
}

}  // namespace tolvane::engine::send
