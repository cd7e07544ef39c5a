/*
 * Lists the machine's network addresses and reduces the list to what its callers need. The system
 * lister produces one entry per adapter address, and the other functions each call the lister they
 * are given once and filter, sort or index its result. Nothing is cached, so each call reflects
 * the adapters at that moment.
 */
#include "engine/timecode/network_interfaces.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <tuple>

namespace tolvane::engine::timecode {
namespace {

// None for a missing address, which getifaddrs reports for some adapters, and for families other
// than IPv4 and IPv6. IPv6 text carries no scope suffix.
std::optional<std::string> numeric(const sockaddr* addr) {
    if (!addr) return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr->sa_family == AF_INET) {
        if (!inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, text, sizeof text)) return std::nullopt;
    } else if (addr->sa_family == AF_INET6) {
        if (!inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, text, sizeof text)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    return std::string(text);
}

}  // namespace

std::optional<std::vector<AdapterAddress>> list_system_adapters() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::vector<AdapterAddress> out;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        const auto address = numeric(a->ifa_addr);
        if (!address) continue;
        // A value from `numeric` proves that `ifa_addr` is not null, so it can be read here.
        AdapterAddress entry{a->ifa_name ? a->ifa_name : "", *address, a->ifa_addr->sa_family == AF_INET, std::nullopt};
        // The broadcast field shares storage with the point-to-point peer address, so it means a
        // broadcast address only when the flag is set.
        if (entry.ipv4 && (a->ifa_flags & IFF_BROADCAST)) entry.broadcast = numeric(a->ifa_broadaddr);
        out.push_back(std::move(entry));
    }
    freeifaddrs(list);
    return out;
}

std::vector<InterfaceAddress> list_ipv4_interfaces(const InterfaceLister& lister) {
    std::vector<InterfaceAddress> out;
    if (const auto adapters = lister()) {
        for (const AdapterAddress& a : *adapters) {
            if (a.ipv4 && !a.address.starts_with("127.")) out.push_back({a.adapter, a.address});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const InterfaceAddress& x, const InterfaceAddress& y) {
        return std::tie(x.name, x.address) < std::tie(y.name, y.address);
    });
    return out;
}

// An address that two adapters share appears once.
std::set<std::string> list_local_addresses(const InterfaceLister& lister) {
    std::set<std::string> out;
    if (const auto adapters = lister()) {
        for (const AdapterAddress& a : *adapters) out.insert(a.address);
    }
    return out;
}

std::map<std::string, std::string> list_interface_broadcasts(const InterfaceLister& lister) {
    std::map<std::string, std::string> out;
    if (const auto adapters = lister()) {
        for (const AdapterAddress& a : *adapters) {
            if (!a.ipv4 || !a.broadcast || a.address.starts_with("127.")) continue;
            out[a.adapter] = *a.broadcast;
        }
    }
    return out;
}

}  // namespace tolvane::engine::timecode
