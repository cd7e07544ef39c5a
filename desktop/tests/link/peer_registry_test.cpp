/*
 * Exercises the registry of peers by key: lookup by age, the two sorted lists, the gap that is
 * read once, removal, and the texts built from keys and names. The registries are local to their
 * tests, and lookups and lists take the time as an argument, so age limits are checked to the
 * millisecond without waiting.
 */
#include "engine/link/peer_registry.hpp"

#include <gtest/gtest.h>

namespace tolvane::engine::link {
namespace {

using namespace std::chrono_literals;

LinkPeer peer(std::string name, TimePoint seen, std::uint8_t return_channels = 2) {
    LinkPeer p;
    p.name = std::move(name);
    p.last_seen = seen;
    p.sample_rate = 48000;
    p.channels = 2;
    p.return_channels = return_channels;
    // Removal stores false through this pointer, so a peer needs a flag of its own.
    p.alive = std::make_shared<std::atomic<bool>>(true);
    return p;
}

TEST(PeerRegistry, APeerIsPresentForLessThanFiveSeconds) {
    const auto now = TimePoint{} + 100s;
    LinkPeerRegistry registry;
    registry.peers["k1"] = peer("A", now - 4900ms);
    // Exactly 5 s is already too old; the limit is exclusive.
    registry.peers["k2"] = peer("B", now - 5000ms);
    // Seen later than `now`, as can happen when a peer is updated after the caller read the clock:
    // it counts as present.
    registry.peers["k3"] = peer("C", now + 1s);
    EXPECT_TRUE(recent_link_peer(registry, "k1", now));
    EXPECT_FALSE(recent_link_peer(registry, "k2", now));
    EXPECT_TRUE(recent_link_peer(registry, "k3", now));
    EXPECT_FALSE(recent_link_peer(registry, "k4", now));
    EXPECT_EQ(recent_link_peer(registry, "k1", now)->sample_rate, 48000u);
}

TEST(PeerRegistry, ListsSortByNameThenKeyAndLeaveOutWhatDoesNotApply) {
    const auto now = TimePoint{} + 100s;
    LinkPeerRegistry registry;
    registry.peers["1"] = peer("B", now);
    registry.peers["2"] = peer("A", now);
    registry.peers["0"] = peer("A", now, 0);  // no return audio
    registry.peers["3"] = peer("A", now - 6s);
    EXPECT_EQ(list_recent_link_peers(registry, now),
              (std::vector<ListedPeer>{{"2", "A", 2}, {"1", "B", 2}}));
    // Peer 0 appears here although it returns no audio, and the 2 listed for it is `channels`, not
    // `return_channels`. Equal names fall back to the key, so 0 comes before 2.
    EXPECT_EQ(list_present_link_peers(registry, now),
              (std::vector<ListedPeer>{{"0", "A", 2}, {"2", "A", 2}, {"1", "B", 2}}));
}

TEST(PeerRegistry, BeaconGapsAreTakenOnceAndRemovalClearsAlive) {
    LinkPeerRegistry registry;
    registry.peers["k"] = peer("A", TimePoint{});
    registry.peers["k"].beacon_gap_max = 1234567us;
    // 1234567 us is cut to 1234 ms, not rounded up. Taking the gap resets it, so the next call
    // gives 0, while an unknown key gives no value.
    EXPECT_EQ(take_peer_beacon_gap(registry, "k"), 1234u);
    EXPECT_EQ(take_peer_beacon_gap(registry, "k"), 0u);
    EXPECT_FALSE(take_peer_beacon_gap(registry, "x"));
    // Fetched before the removal, since the entry is gone afterwards; whoever shares the flag can
    // still see that the peer was removed.
    const auto alive = registry.peers["k"].alive;
    const auto removed = remove_stale_peer(registry, "k");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->name, "A");
    EXPECT_FALSE(alive->load());
    EXPECT_FALSE(remove_stale_peer(registry, "k"));
}

TEST(PeerRegistry, NamesAndTexts) {
    EXPECT_EQ(peer_id_text({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}),
              "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(link_device_name("abc"), "Orrin Link-abc");
    EXPECT_EQ(peer_key_of_device("Orrin Link-abc"), "abc");
    EXPECT_EQ(peer_key_of_device("abc"), "abc");
    struct Case {
        std::vector<std::string> names;
        std::optional<std::string> text;
    };
    // At most three names are spelled out and the rest counted, so five names end in "and 2 more".
    // No names give no text at all.
    const Case cases[] = {
        {{}, std::nullopt},
        {{"x"}, "Orrin Link lost: x"},
        {{"a", "b", "c"}, "Orrin Link lost: a, b, c"},
        {{"a", "b", "c", "d", "e"}, "Orrin Link lost: a, b, c and 2 more"},
    };
    for (const auto& c : cases) EXPECT_EQ(peer_list_text("Orrin Link lost", c.names), c.text) << c.names.size();
}

}  // namespace
}  // namespace tolvane::engine::link
