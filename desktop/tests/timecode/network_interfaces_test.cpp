/*
 * Feeds made-up adapter lists to list_ipv4_interfaces through an injected lister, so the results
 * don't depend on the machine's own network. One test checks filtering and order, the other the
 * inputs that must give an empty list.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/timecode/network_interfaces.hpp"

namespace tolvane::engine::timecode {
namespace {

// The lambda keeps its own copy of the list, so it may outlive the argument. An empty optional
// stands for a listing that failed.
InterfaceLister listing(std::optional<std::vector<AdapterAddress>> adapters) {
    return [adapters] { return adapters; };
}

TEST(Ipv4Interfaces, KeepsIpv4OutsideLoopbackSortedByNameThenAddressText) {
    const auto listed = list_ipv4_interfaces(listing(std::vector<AdapterAddress>{
        {"wlan0", "9.1.1.1", true, std::nullopt},
        {"lo", "127.0.0.1", true, std::nullopt},
        {"eth0", "192.168.1.5", true, "192.168.1.255"},
        {"eth0", "fe80::1", false, std::nullopt},
        {"eth0", "10.0.0.2", true, std::nullopt},
        {"Eth0", "10.9.9.9", true, std::nullopt},
        {"lo", "127.5.0.1", true, std::nullopt},
    }));
    // Capitals sort before small letters, so Eth0 and eth0 stay separate names.
    const std::vector<InterfaceAddress> expected{
        {"Eth0", "10.9.9.9"}, {"eth0", "10.0.0.2"}, {"eth0", "192.168.1.5"}, {"wlan0", "9.1.1.1"}};
    EXPECT_EQ(listed, expected);
}

TEST(Ipv4Interfaces, LoopbackAndIpv6OnlyOrAFailedListingGiveNone) {
    EXPECT_TRUE(list_ipv4_interfaces(listing(std::vector<AdapterAddress>{
                                         {"lo", "127.0.0.1", true, std::nullopt},
                                         {"lo", "::1", false, std::nullopt},
                                     }))
                    .empty());
    // A failed listing gives the same empty result as one with nothing usable.
    EXPECT_TRUE(list_ipv4_interfaces(listing(std::nullopt)).empty());
}

}  // namespace
}  // namespace tolvane::engine::timecode
