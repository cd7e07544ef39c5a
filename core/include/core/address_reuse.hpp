#pragma once
// Whether a UDP socket that is about to bind `port` asks for SO_REUSEADDR.
#include <cstdint>

namespace core {

// A fixed port is bound again at once after a restart, and shared with another listener on it
// where a protocol expects that. A port the system chooses (0) never asks: Linux hands UDP
// sockets that all ask for address reuse the same free port, and unicast datagrams then reach
// only one of them, so a session could go deaf to its peer.
constexpr bool reuses_address(std::uint16_t port) noexcept { return port != 0; }

}  // namespace core
