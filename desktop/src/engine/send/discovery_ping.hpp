#pragma once
// Reading the discovery datagram another desk's remote server broadcasts once a second (its
// writer is the server's `ping_text`). Pure; any thread; the input is whatever arrived on the
// discovery port, from anyone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "remote_protocol/remote_messages.hpp"

namespace tolvane::engine::send {

// Datagrams larger than this are dropped before they are read.
inline constexpr std::size_t max_ping_bytes = 2048;

// A JSON object with the members "name" (string), "port" (integer 0 to 65535) and "version"
// (string), each exactly once, in any order, other members ignored; or a JSON array of exactly
// those three values in that order. White space may surround the value, nothing else. The name
// is not cleaned here. None for anything else.
std::optional<remote_protocol::Ping> decode_ping(std::span<const std::uint8_t> datagram);

}  // namespace tolvane::engine::send
