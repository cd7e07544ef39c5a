/*
 * Looks up, lists, refreshes and removes peers in the registry the caller passes in, each of these
 * calls taking the registry's lock for itself. Results are copies, so nothing handed out points
 * into the map and a caller can go on using it after the record is gone. Presence is judged at
 * read time from last_seen: a peer that has gone quiet drops out of the lookups and lists, while
 * its record stays in the map until remove_stale_peer takes it out.
 */
#include "engine/link/peer_registry.hpp"

#include <algorithm>
#include <tuple>

#include "core/record_id.hpp"

namespace tolvane::engine::link {
namespace {

void sort_by_name_then_key(std::vector<ListedPeer>& peers) {
    std::sort(peers.begin(), peers.end(),
              [](const ListedPeer& a, const ListedPeer& b) { return std::tie(a.name, a.key) < std::tie(b.name, b.key); });
}

}  // namespace

LinkPeerRegistry& link_peer_registry() {
    static LinkPeerRegistry registry;
    return registry;
}

std::string peer_id_text(const orrinlink::PeerId& id) { return core::hyphenated_hex(id); }

std::string link_device_name(std::string_view id_text) {
    std::string out(link_host_name);
    out += '-';
    out += id_text;
    return out;
}

// "Orrin Link-abc" gives "abc", while "Orrin Link" and "Orrin Linkabc" come back whole. The size
// test comes first so that the index of the dash is in range. The result views the argument's
// characters and must not outlive them.
std::string_view peer_key_of_device(std::string_view device_name) noexcept {
    if (device_name.size() > link_host_name.size() && device_name.starts_with(link_host_name) &&
        device_name[link_host_name.size()] == '-')
        return device_name.substr(link_host_name.size() + 1);
    return device_name;
}

bool is_present(TimePoint last_seen, TimePoint now) noexcept {
    if (last_seen > now) return true;
    // The cast drops the fraction: an age of 4.999 s counts as 4 and is present, 5.000 s is not.
    return std::chrono::duration_cast<std::chrono::seconds>(now - last_seen) < peer_lost_after;
}

std::optional<RecentPeer> recent_link_peer(LinkPeerRegistry& registry, std::string_view key, TimePoint now) {
    std::lock_guard lock(registry.mutex);
    const auto found = registry.peers.find(key);
    if (found == registry.peers.end() || !is_present(found->second.last_seen, now)) return std::nullopt;
    return RecentPeer{found->second.name, found->second.sample_rate, found->second.addr};
}

std::vector<ListedPeer> list_recent_link_peers(LinkPeerRegistry& registry, TimePoint now) {
    std::vector<ListedPeer> out;
    {
        // The lock covers only the copying; the sort below works on the private copy.
        std::lock_guard lock(registry.mutex);
        for (const auto& [key, peer] : registry.peers)
            if (peer.return_channels != 0 && is_present(peer.last_seen, now))
                out.push_back({key, peer.name, peer.return_channels});
    }
    sort_by_name_then_key(out);
    return out;
}

std::vector<ListedPeer> list_present_link_peers(LinkPeerRegistry& registry, TimePoint now) {
    std::vector<ListedPeer> out;
    {
        std::lock_guard lock(registry.mutex);
        for (const auto& [key, peer] : registry.peers)
            if (is_present(peer.last_seen, now)) out.push_back({key, peer.name, peer.channels});
    }
    sort_by_name_then_key(out);
    return out;
}

std::optional<std::uint64_t> take_peer_beacon_gap(LinkPeerRegistry& registry, std::string_view key) {
    std::lock_guard lock(registry.mutex);
    const auto found = registry.peers.find(key);
    if (found == registry.peers.end()) return std::nullopt;
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(found->second.beacon_gap_max);
    found->second.beacon_gap_max = {};
    // A negative gap is raised to 0 first, because the conversion to unsigned would turn it into a
    // huge number.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(gap.count(), 0));
}

void refresh_ticking_peer(LinkPeerRegistry& registry, std::string_view key, TimePoint now,
                          std::optional<TimePoint> last_tick) {
    std::lock_guard lock(registry.mutex);
    const auto found = registry.peers.find(key);
    // An unknown key is not inserted, so a late refresh can't bring back a peer that was removed.
    if (found == registry.peers.end()) return;
    found->second.last_seen = now;
    found->second.last_tick = last_tick;
}

bool output_names_peer(LinkPeerRegistry& registry, std::string_view key) {
    std::lock_guard lock(registry.mutex);
    return registry.named.contains(key);
}

std::optional<RemovedPeer> remove_stale_peer(LinkPeerRegistry& registry, std::string_view key) {
    LinkPeer removed;
    std::string removed_key;
    {
        std::lock_guard lock(registry.mutex);
        const auto found = registry.peers.find(key);
        if (found == registry.peers.end()) return std::nullopt;
        // Key and record are taken out before the erase, which invalidates the iterator.
        removed_key = found->first;
        removed = std::move(found->second);
        registry.peers.erase(found);
    }
    // Sessions share the flag through its pointer, so they still see it clear although the record
    // has left the map. A record without a flag is removed just the same.
    if (removed.alive) removed.alive->store(false);
    return RemovedPeer{std::move(removed_key), std::move(removed.name)};
}

std::optional<std::string> peer_list_text(std::string_view prefix, const std::vector<std::string>& names) {
    if (names.empty()) return std::nullopt;
    std::string out(prefix);
    out += ": ";
    const std::size_t shown = std::min<std::size_t>(names.size(), 3);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) out += ", ";
        out += names[i];
    }
    if (names.size() > 3) out += " and " + std::to_string(names.size() - 3) + " more";
    return out;
}

}  // namespace tolvane::engine::link
