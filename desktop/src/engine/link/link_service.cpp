/*
 * Runs one loop that applies what the discovery and the beacon listener report. Both are started
 * on the engine and reach the loop through one unbounded channel, so their reports are applied one
 * after another in this coroutine. The loop ends when the last sender is gone, which is why the
 * coroutine gives up its own before it starts to receive.
 */
#include "engine/link/link_service.hpp"

#include <boost/asio/detached.hpp>

#include "engine/link/link_events.hpp"
#include "engine/playback/device_manager.hpp"
#include "engine/playback/playback_manager.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/notifications.hpp"
#include "runtime/engine.hpp"
#include "runtime/notify.hpp"

namespace tolvane::engine::link {
namespace {

state::NotificationLevel level_of(std::uint8_t level) {
    // The beacon listener sends 1, a warning; any number above 1 becomes an error.
    switch (level) {
        case 0: return state::NotificationLevel::Info;
        case 1: return state::NotificationLevel::Warning;
        default: return state::NotificationLevel::Error;
    }
}

std::vector<state::LinkPeerEntry> present_peers(LinkPeerRegistry& registry) {
    std::vector<state::LinkPeerEntry> entries;
    for (auto& peer : list_present_link_peers(registry, Clock::now()))
        entries.push_back({std::move(peer.key), std::move(peer.name), peer.channels});
    return entries;
}

}  // namespace

runtime::Task<void> run_link_service(state::AppStore& store, MainWindowSender events, runtime::EngineExecutor& engine,
                                     LinkServiceConfig config) {
    set_link_event_sender(events);
    events = MainWindowSender{};
    // `manager` and `rescan` may be null and then fall back to the shared ones; `registry` has no
    // fallback and must not be null.
    playback::PlaybackManager& manager = config.manager ? *config.manager : playback::playback_manager();
    runtime::Notify& rescan = config.rescan ? *config.rescan : playback::device_wake();
    LinkPeerRegistry& registry = *config.registry;

    auto [service, inbox] = runtime::mpsc::unbounded_channel<LinkServiceMessage>();
    runtime::spawn_on_strand(engine, legacy_beacon_listener(service, config.legacy_port), boost::asio::detached);
    DiscoveryConfig discovery;
    discovery.port = config.discovery_port;
    discovery.registry = &registry;
    // The discovery runs on the engine; the playback lock is the UI's, so the closing comes here.
    discovery.close_devices = [closer = service](const std::string& device) mutable {
        closer.send(ClosePeerDevices{device});
    };
    // Captured by reference: the notifier must outlive the discovery.
    discovery.rescan = [&rescan] { rescan.notify(); };
    discovery.listening = std::move(config.discovery_listening);
    spawn_peer_discovery(engine, service, std::move(discovery));
    service = LinkServiceSender{};  // the channel closes when the discovery and the listener are gone

    while (auto message = co_await inbox.recv()) {
        if (const auto* notice = std::get_if<LinkNotice>(&*message)) {
            state::push_notification(store, level_of(notice->level), notice->text);
        } else if (std::holds_alternative<PeersChanged>(*message)) {
            // The message carries no list: the whole list is rebuilt from the registry as it is
            // now, so repeated messages do no harm.
            auto peers = present_peers(registry);
            store.field(&state::GlobalStore::link_peers, state::StoreField::link_peers)
                .update([&](std::vector<state::LinkPeerEntry>& list) { list = std::move(peers); });
        } else if (const auto* close = std::get_if<ClosePeerDevices>(&*message)) {
            const std::string device = close->device;
            // Waiting for the lock suspends this coroutine, and later messages queue up meanwhile.
            // The guard stays alive until the devices are closed.
            auto guard = co_await manager.lock();
            playback::close_link_devices(manager, device);
        }
    }
}

}  // namespace tolvane::engine::link
