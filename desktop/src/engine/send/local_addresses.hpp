#pragma once
// This computer's own addresses as the discovery listener needs them: the primary IPv4 address
// (the one the routing picks towards the outside), every IPv4 address with its netmask, and
// every address of every interface, IPv4 and IPv6. Learned once when a listener starts.
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::engine::send {

// An IPv4 address, first octet first.
using Ipv4 = std::array<std::uint8_t, 4>;

// "192.168.1.20"
std::string ipv4_text(const Ipv4& ip);

struct Ipv4Subnet {
    Ipv4 address{};
    Ipv4 netmask{};
    friend bool operator==(const Ipv4Subnet&, const Ipv4Subnet&) = default;
};

struct LocalAddresses {
    // Towards the documentation address 192.0.2.1; none when that cannot be learned or is 0.0.0.0.
    std::optional<Ipv4> primary_ipv4;
    // One pair per IPv4 address of every interface, in the order the system lists them.
    std::vector<Ipv4Subnet> ipv4_subnets;
    // Numeric text ("192.168.1.20", "fe80::1") of every address of every interface.
    std::vector<std::string> addresses;
};

// Blocking (it asks the system): run it on the blocking pool. Never fails; what cannot be
// learned stays empty or absent.
LocalAddresses probe_local_addresses();

}  // namespace tolvane::engine::send
