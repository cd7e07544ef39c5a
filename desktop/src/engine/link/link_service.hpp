#pragma once
// The link service: the main window's long-lived task that brings the audio link to life. It
// makes the main window's event sender reachable for the control channels (link_event_sender),
// starts the peer discovery and the legacy beacon listener on the engine executor, and then turns
// what they report into notifications and into the store's list of visible link peers. A peer
// that moved or was lost has its open outputs closed here, under the playback lock, so that the
// device manager opens them again from scratch. It ends when every reporting task is gone.
#include <cstdint>
#include <functional>

#include "engine/events/main_window_event.hpp"
#include "engine/link/discovery.hpp"
#include "engine/link/legacy_beacon.hpp"
#include "engine/link/peer_registry.hpp"
#include "runtime/task.hpp"

namespace runtime {
class EngineExecutor;
class Notify;
}  // namespace runtime

namespace tolvane::engine::state {
class AppStore;
}  // namespace tolvane::engine::state

namespace tolvane::engine::playback {
struct PlaybackManager;
}  // namespace tolvane::engine::playback

namespace tolvane::engine::link {

struct LinkServiceConfig {
    std::uint16_t discovery_port = link::discovery_port;
    std::uint16_t legacy_port = legacy_beacon_port;
    LinkPeerRegistry* registry = &link_peer_registry();
    // Whose open outputs are closed when their peer moves or is lost; none: the desk's manager.
    playback::PlaybackManager* manager = nullptr;
    // Woken when a peer appears, moves or is lost; none: the device manager's (device_wake).
    runtime::Notify* rescan = nullptr;
    // Told the discovery's bound port once it listens (tests bind port 0).
    std::function<void(std::uint16_t)> discovery_listening;
};

// Runs on the UI executor (started once by the main window) until the discovery and the listener
// are gone. `events` is stored as link_event_sender unless an earlier start stored one.
runtime::Task<void> run_link_service(state::AppStore& store, MainWindowSender events,
                                     runtime::EngineExecutor& engine, LinkServiceConfig config = {});

}  // namespace tolvane::engine::link
