/*
 * Checks that an old bridge's beacon gives one notice per sending address, for at most 64
 * addresses, and that a malformed beacon gives none.
 */
#include "engine/link/legacy_beacon.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane::engine::link {
namespace {

TEST(LegacyBeacon, OneNoticePerComputerForWellFormedBeaconsOnly) {
    const std::vector<std::uint8_t> beacon{'T', 'V', 'B', 'R', 9, 1, 7};
    LegacyBeacons beacons;
    // Both begin like the good beacon but are cut short, and this one also differs in its last
    // byte. Neither uses up the address's one notice, which still comes below.
    EXPECT_FALSE(beacons.notice_for(std::vector<std::uint8_t>{'T', 'V', 'B', 'R', 9, 2}, "10.0.0.1"));
    EXPECT_FALSE(beacons.notice_for(std::vector<std::uint8_t>{'T', 'V', 'B', 'R', 9}, "10.0.0.1"));
    const auto first = beacons.notice_for(beacon, "10.0.0.1");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->starts_with("Tolvane Bridge at 10.0.0.1 is no longer supported: install the Orrin Link plugin from "));
    EXPECT_FALSE(beacons.notice_for(beacon, "10.0.0.1"));  // another source port, same computer
    // Together with the first address these 63 fill the 64 places.
    for (int i = 2; i <= 64; ++i) EXPECT_TRUE(beacons.notice_for(beacon, "10.0.0." + std::to_string(i))) << i;
    EXPECT_FALSE(beacons.notice_for(beacon, "10.0.1.1"));  // the 65th computer
}

}  // namespace
}  // namespace tolvane::engine::link
