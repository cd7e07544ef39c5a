#pragma once
// The process-wide registry of audio-link peers heard on the network, keyed by the peer id text
// (the 16 id bytes as lower-case 8-4-4-4-12 UUID text). The discovery task is its only inserter
// and remover; the statistics thread refreshes records of peers that keep ticking; output
// sessions, the link service, the device manager and the panels read it. One lock, held only to
// copy or update; never held together with another lock of the link.
//
// A peer counts as present while its last sign of life is less than 5 s old (or lies in the
// future). At most 64 peers are kept; a peer that a show output names always gets a place (see
// `named`).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "orrinlink/link_message.hpp"
#include "orrinlink/link_socket.hpp"

namespace tolvane::engine::link {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

inline constexpr std::string_view link_host_name = "Orrin Link";
inline constexpr std::size_t max_link_peers = 64;
inline constexpr auto peer_lost_after = std::chrono::seconds(5);

struct LinkPeer {
    std::string name;
    TimePoint last_seen{};
    TimePoint last_announce{};
    Clock::duration beacon_gap_max{};
    std::optional<TimePoint> last_tick;
    orrinlink::LinkAddress rival_addr;
    std::uint64_t rival_instance = 0;
    std::optional<TimePoint> rival_seen;
    orrinlink::LinkAddress addr;  // the announcing address with the announced data port
    // True while this incarnation of the peer is valid; sessions hold it and end when it clears.
    std::shared_ptr<std::atomic<bool>> alive;
    std::uint64_t instance = 0;
    std::uint32_t sample_rate = 0;
    std::uint8_t channels = 0;
    std::uint8_t return_channels = 0;
    std::uint8_t mode = 0;
};

struct LinkPeerRegistry {
    std::mutex mutex;
    std::map<std::string, LinkPeer, std::less<>> peers;
    // The keys of the peers the show's outputs name, as the device manager last saw them. Anyone
    // on the network can announce ids until the registry is full; a named peer then takes the
    // place of another (see apply_announce), so its output still opens.
    std::set<std::string, std::less<>> named;
};

LinkPeerRegistry& link_peer_registry();

// Whether one of the show's outputs names the peer (its key is in `named`).
bool output_names_peer(LinkPeerRegistry& registry, std::string_view key);

// "00112233-4455-6677-8899-aabbccddeeff".
std::string peer_id_text(const orrinlink::PeerId& id);
// "Orrin Link-" + the id text: the device name of the peer's output.
std::string link_device_name(std::string_view id_text);
// The peer key inside a link device name; the name itself when it has no "Orrin Link-" prefix.
std::string_view peer_key_of_device(std::string_view device_name) noexcept;

// Less than 5 whole seconds old, or in the future.
bool is_present(TimePoint last_seen, TimePoint now) noexcept;

struct RecentPeer {
    std::string name;
    std::uint32_t sample_rate = 0;
    orrinlink::LinkAddress addr;
};
std::optional<RecentPeer> recent_link_peer(LinkPeerRegistry& registry, std::string_view key, TimePoint now);

struct ListedPeer {
    std::string key;
    std::string name;
    std::uint8_t channels = 0;  // return channels in list_recent_link_peers
    bool operator==(const ListedPeer&) const = default;
};
// Present peers that send audio back, sorted by name then key (byte order).
std::vector<ListedPeer> list_recent_link_peers(LinkPeerRegistry& registry, TimePoint now);
// Present peers with their channel counts, sorted the same way: the store's list of link peers.
std::vector<ListedPeer> list_present_link_peers(LinkPeerRegistry& registry, TimePoint now);

// The largest gap between two announcements in whole milliseconds, reset to 0; none for an
// unknown key.
std::optional<std::uint64_t> take_peer_beacon_gap(LinkPeerRegistry& registry, std::string_view key);

// A ticking session keeps its peer present although its announcements go unheard.
void refresh_ticking_peer(LinkPeerRegistry& registry, std::string_view key, TimePoint now,
                          std::optional<TimePoint> last_tick);

struct RemovedPeer {
    std::string key;
    std::string name;
};
// Takes the record out and clears its alive flag.
std::optional<RemovedPeer> remove_stale_peer(LinkPeerRegistry& registry, std::string_view key);

// "Orrin Link connected: a, b, c and 2 more"; none for no names.
std::optional<std::string> peer_list_text(std::string_view prefix, const std::vector<std::string>& names);

}  // namespace tolvane::engine::link
