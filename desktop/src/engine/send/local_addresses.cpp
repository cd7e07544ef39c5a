/*
 * Gathers the IPv4 and IPv6 addresses of this machine in two independent steps: a walk over the
 * system's interface list, and a question to the routing through an unused UDP socket. Both pass
 * through ipv4_of, which turns a system address into four octets. A failure in one step leaves its
 * part of the result empty and does not stop the other.
 */
#include "engine/send/local_addresses.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include <fmt/format.h>

namespace tolvane::engine::send {
namespace {

Ipv4 ipv4_of(const sockaddr* address) {
    Ipv4 out{};
    if (address && address->sa_family == AF_INET)
        std::memcpy(out.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, out.size());
    return out;
}

void list_interfaces(LocalAddresses& out) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    for (const ifaddrs* it = list; it; it = it->ifa_next) {
        // The system may list an interface that has no address, and reading its family would then
        // dereference null.
        if (!it->ifa_addr) continue;
        if (it->ifa_addr->sa_family == AF_INET) {
            const Ipv4 address = ipv4_of(it->ifa_addr);
            out.ipv4_subnets.push_back({address, ipv4_of(it->ifa_netmask)});
            out.addresses.push_back(ipv4_text(address));
        } else if (it->ifa_addr->sa_family == AF_INET6) {
            // Only the address bytes are turned into text, so a link-local address appears without
            // its scope.
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(it->ifa_addr);
            if (::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text)) out.addresses.emplace_back(text);
        }
    }
    ::freeifaddrs(list);
}

// A UDP connect sends nothing: it only asks the routing which local address it would use.
std::optional<Ipv4> routed_address() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<Ipv4> out;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(9);
    ::inet_pton(AF_INET, "192.0.2.1", &target.sin_addr);
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    // The calls depend on each other in this order: getsockname has the chosen local address only
    // once connect has picked a route.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.ss_family == AF_INET) {
        const Ipv4 address = ipv4_of(reinterpret_cast<const sockaddr*>(&local));
        if (address != Ipv4{}) out = address;
    }
    ::close(fd);
    return out;
}

}  // namespace

std::string ipv4_text(const Ipv4& ip) { return fmt::format("{}.{}.{}.{}", ip[0], ip[1], ip[2], ip[3]); }

LocalAddresses probe_local_addresses() {
    LocalAddresses out;
    list_interfaces(out);
    out.primary_ipv4 = routed_address();
    return out;
}

}  // namespace tolvane::engine::send
