#pragma once
// The network steps of the control connections, on the engine executor: resolving an address
// text, the UDP connection state `UdpTarget` with its send and answer rules, TCP connection with
// a time limit, and the event loop that one UDP connection task runs (OSC devices, grandMA3,
// Behringer Wing).
//
// Rules that keep logs readable: a connection logs changes of state, never repetitions ("failed
// to send", "works again", "is answering", "stopped answering"), with its label as first word.
//
// Internal to the control code: brings in Asio.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/expected.hpp"
#include "engine/playback/control/environment.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/engine.hpp"

namespace tolvane::engine::playback::control {

namespace asio = boost::asio;
using udp = asio::ip::udp;
using tcp = asio::ip::tcp;

// The addresses an address text ("host:port", "[v6]:port") stands for, with its port; a literal
// address needs no look-up. The error is a text for the log.
asio::awaitable<core::expected<std::vector<tcp::endpoint>, std::string>> resolve_address(const ControlEnvironment& env,
                                                                                          std::string_view address);

// One UDP connection: the socket (bound to the unspecified address of the target's family, port
// chosen by the system) and the resolved target, each made on demand.
struct UdpTarget {
    std::optional<udp::socket> socket{};
    std::optional<udp::endpoint> target{};
    std::string label{};     // "OSC", "Wing"
    bool answering = false;  // a datagram came from the target's IP address since the last error
    bool failing = false;    // the last send failed, retry included
    std::uint64_t socket_generation = 0;  // advances whenever the socket is dropped or replaced
};

void drop_socket(UdpTarget& target);

// One attempt: resolves and binds when the socket or the target is missing, then sends.
asio::awaitable<core::expected<void, std::string>> resolve_and_send(const ControlEnvironment& env, UdpTarget& target,
                                                                    std::string_view address,
                                                                    std::span<const std::uint8_t> packet);
// The last step of resolve_and_send made at once, without waiting: when the target has a socket
// and a resolved address, the packet is written unless the socket would have to wait. None when
// nothing was sent (no socket or address, or a full buffer); otherwise the attempt's outcome, a
// failure dropping the socket as resolve_and_send does.
std::optional<core::expected<void, std::string>> send_now(UdpTarget& target, std::span<const std::uint8_t> packet);
// Sends one packet, retrying once with a fresh socket and look-up; the second failure is logged
// once per failing period and the packet is dropped.
asio::awaitable<void> send_datagram(const ControlEnvironment& env, UdpTarget& target, std::string_view address,
                                    std::span<const std::uint8_t> packet);

// What a finished receive means for the connection: the source of a datagram from the target's
// IP address (the port is not compared), or none. Keeps the answering flag and drops the socket
// on an error.
std::optional<udp::endpoint> accept_answer(UdpTarget& target, std::string_view address, boost::system::error_code error,
                                           const udp::endpoint& source);

// A TCP connection to an address text within `limit`, covering the look-up and every attempt.
// A cancelled `token` ends the attempt at once with the error "cancelled". Run on a strand.
asio::awaitable<core::expected<tcp::socket, std::string>> connect_tcp(const ControlEnvironment& env,
                                                                       std::string_view address,
                                                                       std::chrono::milliseconds limit,
                                                                       runtime::CancellationToken token = {});

// TCP keep-alive on (idle 3 s, probes every 2 s, 3 probes) and no-delay. False when the system
// refused one of them.
bool set_keepalive_and_nodelay(tcp::socket& socket);

// The event loop of one UDP connection task. Each pass handles one of four events: the token is
// cancelled (the loop ends), the interval ticks (first at once, then every `period` on a fixed
// grid, missed ticks skipped), a packet arrives on `packets` (sent unchanged by send_datagram), or
// a datagram from the target's IP address arrives. No event has priority: each pass starts its
// checks at a random one. An event that is not handled in a pass stays pending (a packet stays
// taken, a datagram stays in the buffer), so nothing is lost; a handler or send is awaited to its
// end before the next pass. Must run on a strand.
//
// A packet that arrives while the loop waits with nothing else to do is written at once from the
// loop's strand, without a pass of the loop; when the sender runs on an engine thread and the
// strand is free, that happens on the sender's thread before its push returns (one thread
// hand-over per packet instead of two).
struct UdpLoopHandlers {
    std::function<asio::awaitable<void>()> on_tick;
    std::function<asio::awaitable<void>(std::span<const std::uint8_t>, const udp::endpoint&)> on_answer;
};
asio::awaitable<void> run_udp_loop(const ControlEnvironment& env, UdpTarget& target, std::string_view address,
                                   runtime::CancellationToken token, PacketReceiver& packets,
                                   std::chrono::milliseconds period, UdpLoopHandlers handlers);

// A wake-up for one engine coroutine that runs on a strand: wake() may come from any thread, before
// or during the wait, and is never lost. Waiting is cancellable (only a timer is involved).
class StrandWake final : public runtime::WakeTarget, public std::enable_shared_from_this<StrandWake> {
public:
    StrandWake(asio::any_io_executor strand, std::chrono::steady_clock::time_point deadline);
    void wake(std::uint64_t token = 0) override;
    // True when woken, false when the deadline came first.
    asio::awaitable<bool> wait();

private:
    asio::any_io_executor strand_;
    asio::steady_timer timer_;
    bool woken_ = false;  // on the strand
};

// Sleeps until `deadline` or until `token` is cancelled, whichever comes first; true when the
// token was cancelled. Run on a strand.
asio::awaitable<bool> sleep_until_or_cancelled(std::chrono::steady_clock::time_point deadline,
                                               runtime::CancellationToken token);

// Removes a connection task's registry entry when the task ends, however it ends.
struct RegistryExit {
    ControlConnectionRegistry& registry;
    std::string device_id;
    PacketSender own;
    ~RegistryExit() { registry.remove(device_id, own); }
};

// Starts a connection task: a fresh packet channel is registered under the device id (replacing
// an older entry) and `run(env, own, packets)` is spawned on a strand of its own.
template <class Run>
void start_connection_task(std::shared_ptr<const ControlEnvironment> env, const std::string& device_id, Run&& run) {
    auto [own, packets] = runtime::mpsc::unbounded_channel<Packet>();
    env->registry->insert(device_id, own);
    const auto executor = env->executor;  // read before env moves into the task
    runtime::spawn_on_strand(executor, run(std::move(env), std::move(own), std::move(packets)), asio::detached);
}

// "ip:port" of an endpoint, with an IPv6 address in brackets.
std::string endpoint_text(const udp::endpoint& endpoint);

}  // namespace tolvane::engine::playback::control
