#pragma once
// What the device manager needs of the audio link: the peers that count as present devices, the
// opener that turns an output on host "Orrin Link" into a link session, the hand-over of LTC
// decoders to a running session, and the status line the outputs panel shows for a session.
// attach_link_devices puts them into a device manager's context.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/link/output_state.hpp"
#include "engine/link/peer_registry.hpp"
#include "engine/playback/device_manager.hpp"
#include "engine/playback/link_session.hpp"

namespace tolvane::engine::playback {

// The peers of a registry heard less than 5 s ago, as the device manager's present link devices;
// the registry's named peers, from the outputs on host "Orrin Link".
class RegistryLinkPeers final : public LinkPeers {
public:
    explicit RegistryLinkPeers(link::LinkPeerRegistry& registry = link::link_peer_registry()) : registry_(registry) {}
    std::vector<std::string> recent_peers() override;
    void keep_places_for(const std::vector<Output>& outputs) override;

private:
    link::LinkPeerRegistry& registry_;
};

// A session's status line. `since_tick_ms`: wall-clock time since the peer's last accepted tick;
// `peer_address`: the peer's address while it is present.
std::string link_status_text(std::uint64_t since_tick_ms, const std::optional<std::string>& peer_address,
                             const link::LinkSessionSnapshot& snapshot);

// The status line of the session behind `multiplex` (device key "Orrin Link-<peer>"), at `now_ms`
// (wall clock, Unix milliseconds).
std::string read_link_status(std::string_view device_key, const AudioMultiplex& multiplex,
                             link::LinkPeerRegistry& registry, std::uint64_t now_ms);

// Opens outputs on host "Orrin Link" as link sessions (every other host still goes to the opener
// the context had), reads the present peers from `peers`, hands LTC decoders to sessions and
// gives link outputs their status line. `peers` must outlive the context.
void attach_link_devices(DeviceManagerContext& context, RegistryLinkPeers& peers, LinkSessionEnvironment env = {});
// The desk's: the process-wide peer registry and the sessions' usual environment.
void attach_link_devices(DeviceManagerContext& context);

}  // namespace tolvane::engine::playback
