#pragma once
// The discovery listener behind the Send Project window's desk list. Other desks' remote servers
// broadcast a `Ping` to UDP 27412 once a second; the listener hears them and hands each new
// sorted list of `ReceivingDesk` records to the window.
//
// Two halves: the socket lives on the engine executor (opened at once, and again a second after
// an open or receive failure; datagrams over 2048 bytes are dropped, undecodable ones too) and
// sends what it heard over a channel to the listener task on the UI executor, which keeps the
// table (`DeskDiscovery`) on its executor's clock and calls `on_update` on that thread. Dropping
// the task closes the socket. Nothing is stored and nothing is shown when it ends.
//
// Whoever shows the list starts it when the list appears and drops it when the list goes (the
// Send Project window, from the store's running web-server port). Needs a UI executor with a
// blocking pool (the address probe runs there once, before any announcement is read).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/send/desk_discovery.hpp"
#include "engine/send/local_addresses.hpp"
#include "runtime/task.hpp"

namespace runtime {
class EngineExecutor;
}

namespace tolvane::engine::send {

inline constexpr std::string_view log_target = "Tolvane::engine::send";
inline constexpr std::uint16_t discovery_port = 27412;

struct DiscoveryOptions {
    Ipv4 bind_ip{};  // 0.0.0.0; tests listen on 127.0.0.1
    std::uint16_t port = discovery_port;
    // The table's timer, on the UI executor's clock.
    runtime::Duration tick = std::chrono::seconds(1);
    // How long the socket stays closed after a failure before it is opened again (real time).
    std::chrono::milliseconds reopen_wait{1000};
    std::function<LocalAddresses()> probe = probe_local_addresses;
    // The bound port while the socket is open, else 0: how tests that bind port 0 find it.
    std::shared_ptr<std::atomic<std::uint16_t>> bound_port = std::make_shared<std::atomic<std::uint16_t>>(0);
};

// Takes the new list by value; runs on the UI thread, inside the listener task.
using DeskListUpdate = std::function<void(std::vector<ReceivingDesk>)>;

// Never completes on its own. `own_port`: this desk's web-server port if its server runs now,
// read once; its own announcements on that port are left out.
runtime::Task<void> send_discovery_listener(runtime::EngineExecutor& engine, std::optional<std::uint16_t> own_port,
                                            DeskListUpdate on_update, DiscoveryOptions options = {});
// The same with an engine thread of its own, which ends with the task: for a window, which has
// no engine executor at hand.
runtime::Task<void> send_discovery_listener(std::optional<std::uint16_t> own_port, DeskListUpdate on_update,
                                            DiscoveryOptions options = {});

}  // namespace tolvane::engine::send
