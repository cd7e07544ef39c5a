#pragma once
// The retired bridge plug-in still beacons on UDP 27413 ("TVBR", byte 5 = 1). The listener tells
// the user once per computer (at most 64 per run) that it is no longer supported; it never answers.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "engine/link/discovery.hpp"  // also declares the Asio names the task needs

namespace tolvane::engine::link {

inline constexpr std::uint16_t legacy_beacon_port = 27413;

// Remembers the computers already reported.
class LegacyBeacons {
public:
    // The notice text for a beacon from `ip`, or none (not a beacon, already reported, set full).
    std::optional<std::string> notice_for(std::span<const std::uint8_t> datagram, const std::string& ip);

private:
    std::set<std::string> reported_;
};

boost::asio::awaitable<void, boost::asio::any_io_executor> legacy_beacon_listener(
    LinkServiceSender service, std::uint16_t port = legacy_beacon_port);

}  // namespace tolvane::engine::link
