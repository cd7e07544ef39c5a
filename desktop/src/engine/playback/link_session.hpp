#pragma once
// Opening an audio-link output: on the device manager's "device-open" thread, find the peer in
// the registry, claim it (`Claim` every 250 ms for up to 2 s), check the format it accepts with,
// wait up to 500 ms for its first `Tick`, then build the output's AudioMultiplex whose stream is
// the link's sender thread (link_sender.hpp), with the feeder, the statistics thread and, when
// both sides have one, the control channel. Blocks its caller for at most about 2.6 s.
//
// Until the peer accepts, nothing is sent but claims; after it, every way out sends the peer
// exactly one `Close`.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/link/peer_registry.hpp"
#include "engine/playback/audio_multiplex.hpp"
#include "engine/playback/device_open.hpp"
#include "orrinlink/name_field.hpp"

namespace tolvane::engine::playback {

struct LinkSessionEnvironment {
    link::LinkPeerRegistry* registry = &link::link_peer_registry();
    SpawnAudioFeeder spawn_feeder = spawn_audio_feeder;
    std::optional<bool> copies;  // redundant copies; none: unless the peer is on this machine
    std::chrono::milliseconds stats_interval{1000};
};

// "Tolvane on " + the host name ("this computer" when it has none), as a 64-byte name field.
orrinlink::NameField claim_name_for(std::string_view host_name);

// `device` is the peer key, or the device name "Orrin Link-<peer key>". None after logging why.
std::unique_ptr<AudioMultiplex> open_link_session(const std::string& device, const LinkSessionEnvironment& env = {});

// The device-open path's opener for host "Orrin Link".
DeviceOpener link_device_opener(LinkSessionEnvironment env = {});

}  // namespace tolvane::engine::playback
