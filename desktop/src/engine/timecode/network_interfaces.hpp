#pragma once
// The machine's network adapters as the Art-Net tasks see them: every address of every adapter,
// and the IPv4 broadcast address of each adapter. The listing is injectable so tests can map an
// adapter to loopback.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tolvane::engine::timecode {

struct AdapterAddress {
    std::string adapter;                  // the adapter name as the system reports it ("eth0")
    std::string address;                  // numeric IPv4 or IPv6 text
    bool ipv4 = false;
    std::optional<std::string> broadcast;  // IPv4 directed broadcast, where known
};

// None when the listing fails.
using InterfaceLister = std::function<std::optional<std::vector<AdapterAddress>>()>;

// getifaddrs: blocking, for the blocking worker pool.
std::optional<std::vector<AdapterAddress>> list_system_adapters();

// One IPv4 address of one adapter, as the Art-Net interface choice offers it.
struct InterfaceAddress {
    std::string name;     // the adapter name, as the Art-Net sender keys it
    std::string address;  // dotted decimal
    friend bool operator==(const InterfaceAddress&, const InterfaceAddress&) = default;
};

// The IPv4 addresses outside 127/8, sorted by adapter name and then address text (both byte by
// byte, stable); empty when the listing fails. Blocking as the lister is.
std::vector<InterfaceAddress> list_ipv4_interfaces(const InterfaceLister& lister);

// Every address of every adapter, loopback included; empty when the listing fails.
std::set<std::string> list_local_addresses(const InterfaceLister& lister);
// Adapter name -> IPv4 broadcast address, from addresses outside 127/8 with a broadcast
// address; the last listed wins; empty when the listing fails.
std::map<std::string, std::string> list_interface_broadcasts(const InterfaceLister& lister);

}  // namespace tolvane::engine::timecode
