#pragma once
// The pieces of the discovery broadcast that can be checked on their own: the interface list
// (getifaddrs), the host name and the choice of targets.
#include <optional>
#include <string>
#include <vector>

#include "server/server_context.hpp"

namespace tolvane::server {

std::optional<std::vector<InterfaceAddress>> list_interfaces();
std::string system_host_name();
// The limited broadcast address first, then the broadcast address of every IPv4 entry whose
// own address is not loopback, in list order, duplicates kept.
std::vector<std::string> broadcast_targets(const std::string& limited,
                                           const std::optional<std::vector<InterfaceAddress>>& interfaces);

}  // namespace tolvane::server
