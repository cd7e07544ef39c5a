#pragma once
// Peer discovery: peers announce themselves with `Announce` datagrams to UDP 27415; the
// discovery task keeps the LinkPeerRegistry from them. It decides when a peer appeared, moved
// (another address or port, a restart, another format: its sessions are invalidated and its
// outputs closed so the device manager reopens them, at most once a second), was lost (5 s without a sign of life), or
// has a duplicate (two plug-in instances announcing one id: the newcomer gets a fresh id with
// `Reassign`), and it reports peers that speak another protocol version. Notices (connected,
// lost, another version) are for the peers the show's outputs name; anyone on the network can
// announce, so the others are only counted, in one limited log line.
//
// The decisions are plain functions on the registry (tested on their own); run_peer_discovery is
// the task on the engine executor that feeds them datagrams and the clock.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/link/peer_registry.hpp"
#include "orrinlink/link_message.hpp"
#include "orrinlink/link_socket.hpp"
#include "runtime/mpsc.hpp"
#include <variant>

namespace boost::asio {
template <class T, class Executor>
class awaitable;
class any_io_executor;
}  // namespace boost::asio

namespace runtime {
class EngineExecutor;
}  // namespace runtime

namespace tolvane::engine::link {

inline constexpr std::uint16_t discovery_port = 27415;

// What the discovery and the legacy listener tell the link service.
struct LinkNotice {
    std::uint8_t level = 0;  // 0 info, 1 warning, 2 error
    std::string text;
};
struct PeersChanged {};
// The open outputs of this device name are to be closed (a peer moved or was lost).
struct ClosePeerDevices {
    std::string device;
};
using LinkServiceMessage = std::variant<LinkNotice, PeersChanged, ClosePeerDevices>;
using LinkServiceSender = runtime::mpsc::UnboundedSender<LinkServiceMessage>;

// Flags bit 0 set, 1 to 64 channels, 8000 to 384,000 Hz.
bool announce_acceptable(const orrinlink::Announce& announce) noexcept;

struct AnnounceOutcome {
    bool changed = false;
    bool appeared = false;
    bool moved = false;
    std::optional<orrinlink::LinkAddress> reassign;  // a duplicate's address
    std::optional<RemovedPeer> evicted;              // the peer a named newcomer took the place of
    std::string key;
    std::string name;
    orrinlink::LinkAddress addr;
};

// The registry update for one accepted `Announce` from `from` (its IP address; the announced
// data port replaces the port). A new id finds no place while 64 peers are registered, unless a
// show output names it: then the longest-silent peer that no output names makes room (the
// longest-silent of all when every one is named), its alive flag cleared.
AnnounceOutcome apply_announce(LinkPeerRegistry& registry, const orrinlink::Announce& announce,
                               const orrinlink::LinkAddress& from, TimePoint now);

// Warnings about peers of another protocol version: at most one per address a minute, one
// notice per address (64 addresses remembered; an entry is forgotten after 10 minutes).
class VersionMemo {
public:
    struct Verdict {
        bool warn = false;
        bool notify = false;
    };
    Verdict check(const std::string& ip, TimePoint now);
    void prune(TimePoint now);

private:
    std::map<std::string, TimePoint> last_warning_;
};

// How often a peer's outputs are reopened for its moves: the first move at once, and all further
// moves within a second of a reopening as one reopening when that second has passed. A peer that
// alternates its format on every datagram costs one close and one rescan a second, like one that
// moved once; its final format is the one the reopening reads.
inline constexpr std::chrono::seconds move_window{1};

class MoveCoalescer {
public:
    // A move of the peer `key` at `now`: true when its outputs are to be reopened now, false when
    // the move waits for due().
    bool moved(const std::string& key, TimePoint now);
    // The peers whose waiting moves are due at `now`, each with how many moves it made since its
    // last reopening; they count as reopened now.
    std::vector<std::pair<std::string, std::size_t>> due(TimePoint now);

private:
    struct Entry {
        TimePoint reopened;
        std::size_t pending = 0;
    };
    std::map<std::string, Entry> peers_;
};

// Peers last seen 5 s ago or more.
std::vector<std::string> stale_peer_keys(LinkPeerRegistry& registry, TimePoint now);

// A random version-4 UUID, as the fresh id of a duplicate.
orrinlink::PeerId fresh_peer_id();

struct DiscoveryConfig {
    std::uint16_t port = discovery_port;
    LinkPeerRegistry* registry = &link_peer_registry();
    // Closes the open output devices of that device name (the device manager takes its own lock).
    std::function<void(const std::string& device)> close_devices;
    // Wakes the device manager's loop (device_rescan_signal).
    std::function<void()> rescan;
    // Told the bound port once listening (tests bind port 0).
    std::function<void(std::uint16_t)> listening;
};

// The discovery task: binds (retrying every 5 s), then listens until the service channel's
// receiver is gone.
boost::asio::awaitable<void, boost::asio::any_io_executor> run_peer_discovery(LinkServiceSender service,
                                                                              DiscoveryConfig config);

// Starts the discovery task on the engine.
void spawn_peer_discovery(runtime::EngineExecutor& engine, LinkServiceSender service, DiscoveryConfig config);

}  // namespace tolvane::engine::link
