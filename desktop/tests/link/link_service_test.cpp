// The link service on a store: a fake peer announcing itself over loopback becomes a notice and
// an entry of the store's peer list; when it moves, its open output is closed and the device
// manager woken.
#include "engine/link/link_service.hpp"

#include <gtest/gtest.h>

#include "engine/link/link_events.hpp"
#include "engine/playback/playback_manager.hpp"
#include "orrinlink/testing/fake_peer.hpp"
#include "runtime/engine.hpp"
#include "runtime/notify.hpp"
#include "runtime/thread_recv.hpp"
#include "state/state_harness.hpp"

namespace tolvane::engine::link {
namespace {

using namespace std::chrono_literals;
using orrinlink::testing::FakePeer;

constexpr auto generous = 20s;

// A link output as the device manager holds it, without a session behind it.
std::unique_ptr<playback::AudioMultiplex> link_multiplex(std::shared_ptr<std::atomic<bool>> stop) {
    auto mux = std::make_unique<playback::AudioMultiplex>();
    mux->stream_error = std::make_shared<std::atomic<bool>>(false);
    mux->backend = playback::LinkBackend{std::move(stop), {}};
    return mux;
}

TEST(CloseLinkDevices, ClosesOnlyThatDeviceAndRetiresIt) {
    playback::PlaybackManager manager;
    std::vector<std::string> retired;
    manager.retire = [&](std::vector<std::unique_ptr<playback::AudioMultiplex>> muxes) {
        for (auto& mux : muxes) retired.push_back(mux->device);
    };
    auto stop = std::make_shared<std::atomic<bool>>(false);
    manager.multiplexes["Orrin Link-a"] = link_multiplex(stop);
    manager.multiplexes["Orrin Link-a"]->device = "Orrin Link-a";
    manager.multiplexes["Orrin Link-b"] = link_multiplex(std::make_shared<std::atomic<bool>>(false));
    manager.delivered_routing["Orrin Link-a"] = {};

    playback::close_link_devices(manager, "Orrin Link-a");
    EXPECT_TRUE(stop->load());
    EXPECT_EQ(retired, std::vector<std::string>{"Orrin Link-a"});
    EXPECT_FALSE(manager.multiplexes.contains("Orrin Link-a"));
    EXPECT_TRUE(manager.multiplexes.contains("Orrin Link-b"));
    EXPECT_FALSE(manager.delivered_routing.contains("Orrin Link-a"));

    playback::close_link_devices(manager, "Orrin Link-c");  // nothing open under that name
    EXPECT_EQ(retired.size(), 1u);
}

struct ServiceFixture {
    state_test::Harness harness;
    playback::PlaybackManager manager;
    runtime::Notify rescan;
    LinkPeerRegistry registry;
    std::vector<std::string> retired;
    runtime::mpsc::UnboundedSender<std::uint16_t> port_tx;
    runtime::mpsc::Receiver<std::uint16_t> port_rx;
    // Last: its threads end before what they point at goes.
    runtime::EngineExecutor engine{1};
    runtime::JoinHandle<void> service;

    ServiceFixture() {
        auto [tx, rx] = runtime::mpsc::unbounded_channel<std::uint16_t>();
        port_tx = std::move(tx);
        port_rx = std::move(rx);
        manager.retire = [this](std::vector<std::unique_ptr<playback::AudioMultiplex>> muxes) {
            for (auto& mux : muxes) retired.push_back(mux->device);
        };
        LinkServiceConfig config;
        config.discovery_port = 0;
        config.legacy_port = 0;
        config.registry = &registry;
        config.manager = &manager;
        config.rescan = &rescan;
        config.discovery_listening = [tx = port_tx](std::uint16_t port) mutable { tx.send(port); };
        auto [events, inbox] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
        service = harness.executor.spawn(run_link_service(*harness, events, engine, std::move(config)));
    }
    ~ServiceFixture() {
        service.abort();  // the service's channel closes: the discovery ends at its next wake
        engine.shutdown();
    }

    std::uint16_t discovery_port() {
        std::optional<std::uint16_t> port;
        pump_until([&] {
            if (auto got = port_rx.try_recv()) port = *got;
            return port.has_value();
        });
        return port.value_or(0);
    }

    // Runs the UI side until `done` holds; false after the time-out.
    bool pump_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + generous;
        while (std::chrono::steady_clock::now() < deadline) {
            harness.executor.run_ready();
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    bool notified(std::string_view text) {
        for (const auto& n : harness.store->peek().notifications)
            if (n.text == text) return true;
        return false;
    }

    // Whether the rescan signal holds a wake-up (taking it).
    bool take_rescan() {
        bool woken = false;
        auto waiter = [](runtime::Notify& n, bool& flag) -> runtime::Task<void> {
            co_await n.wait();
            flag = true;
        };
        auto handle = harness.executor.spawn(waiter(rescan, woken));
        harness.executor.run_ready();
        return woken;
    }
};

TEST(LinkService, PeersBecomeNoticesAndTheStoreListAndAMoveClosesTheirOutput) {
    ServiceFixture f;
    const auto desk = orrinlink::LinkAddress::loopback_v4(f.discovery_port());
    ASSERT_NE(desk.port(), 0);

    FakePeer zed({});
    FakePeer alpha({});
    const orrinlink::PeerId zed_id{0x01, 2, 3};
    const orrinlink::PeerId alpha_id{0x02, 2, 3};
    {
        // The show's outputs name both: their arrivals are notices.
        std::lock_guard lock(f.registry.mutex);
        f.registry.named = {peer_id_text(zed_id), peer_id_text(alpha_id)};
    }
    zed.announce(desk, zed_id, 1, "zed");
    alpha.announce(desk, alpha_id, 1, "alpha");
    ASSERT_TRUE(f.pump_until([&] { return f.harness.store->peek().link_peers.size() == 2; }));
    const std::vector<state::LinkPeerEntry> sorted{{peer_id_text(alpha_id), "alpha", 2}, {peer_id_text(zed_id), "zed", 2}};
    EXPECT_EQ(f.harness.store->peek().link_peers, sorted);
    ASSERT_TRUE(f.pump_until([&] {
        return f.notified("Orrin Link connected: zed, alpha") || f.notified("Orrin Link connected: alpha, zed") ||
               (f.notified("Orrin Link connected: zed") && f.notified("Orrin Link connected: alpha"));
    }));
    EXPECT_TRUE(f.take_rescan());

    // The peer restarts on another data port: its output is closed for the device manager to reopen.
    const std::string device = link_device_name(peer_id_text(zed_id));
    f.manager.multiplexes[device] = link_multiplex(std::make_shared<std::atomic<bool>>(false));
    f.manager.multiplexes[device]->device = device;
    FakePeer zed_again({});
    zed_again.announce(desk, zed_id, 1, "zed");
    ASSERT_TRUE(f.pump_until([&] { return !f.retired.empty(); }));
    EXPECT_EQ(f.retired, std::vector<std::string>{device});
    EXPECT_FALSE(f.manager.multiplexes.contains(device));
    EXPECT_TRUE(f.take_rescan());
}

TEST(LinkService, KeepsTheFirstEventSender) {
    // The process-wide cell may hold a sender from an earlier test; either way a later start
    // leaves it as it was.
    auto [first, first_inbox] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    set_link_event_sender(first);
    const auto before = link_event_sender();
    ASSERT_TRUE(before);
    {
        ServiceFixture f;
        f.harness.executor.run_ready();
        const auto after = link_event_sender();
        ASSERT_TRUE(after);
        EXPECT_TRUE(after->same_channel(*before));
    }
}

}  // namespace
}  // namespace tolvane::engine::link
