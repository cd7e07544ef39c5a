// The discovery broadcast: one compact JSON Ping a second to UDP 27412 of the limited broadcast
// address and of every non-loopback IPv4 interface's broadcast address, while the setting is on.
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/log.hpp"
#include "server/discovery.hpp"
#include "server/remote_json.hpp"
#include "server/remote_server.hpp"
#include "server/server_internal.hpp"

namespace tolvane::server {

namespace asio = boost::asio;
using udp = asio::ip::udp;

// One entry per address, not per interface: a card with two IPv4 addresses appears twice. A failed
// getifaddrs gives none, which callers can tell apart from an empty list.
std::optional<std::vector<InterfaceAddress>> list_interfaces() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::vector<InterfaceAddress> out;
    // Sized for the longer IPv6 text, so it fits both families. It is overwritten by each
    // inet_ntop, so every result is copied into a string at once.
    char text[INET6_ADDRSTRLEN] = {};
    for (auto* it = list; it; it = it->ifa_next) {
        // getifaddrs lists interfaces that have no address with a null ifa_addr; reading the
        // family would crash on them.
        if (!it->ifa_addr) continue;
        InterfaceAddress entry;
        entry.name = it->ifa_name ? it->ifa_name : "";
        if (it->ifa_addr->sa_family == AF_INET) {
            entry.ipv4 = true;
            auto* a = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
            entry.address = ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text) ? text : "";
            // The flag must be checked first: on Linux this field shares its storage with the peer
            // address of a point-to-point link, which would otherwise be taken for a broadcast
            // address.
            if ((it->ifa_flags & IFF_BROADCAST) && it->ifa_broadaddr) {
                auto* b = reinterpret_cast<const sockaddr_in*>(it->ifa_broadaddr);
                if (::inet_ntop(AF_INET, &b->sin_addr, text, sizeof text)) entry.broadcast = text;
            }
        } else if (it->ifa_addr->sa_family == AF_INET6) {
            entry.ipv4 = false;
            auto* a = reinterpret_cast<const sockaddr_in6*>(it->ifa_addr);
            entry.address = ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text) ? text : "";
        } else {
            continue;
        }
        out.push_back(std::move(entry));
    }
    ::freeifaddrs(list);
    return out;
}

std::string system_host_name() {
    // The zeroed buffer and the length one short keep a terminating null even when a long name is
    // cut.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::vector<std::string> broadcast_targets(const std::string& limited,
                                           const std::optional<std::vector<InterfaceAddress>>& interfaces) {
    std::vector<std::string> targets{limited};
    if (!interfaces) return targets;
    for (const auto& entry : *interfaces) {
        if (!entry.ipv4 || !entry.broadcast || entry.address.starts_with("127.")) continue;
        targets.push_back(*entry.broadcast);
    }
    return targets;
}

namespace {
// Plain functions: g++ 12 mishandles class-type temporaries of a conditional inside coroutines.
std::string ping_bytes(const RunState& run) {
    const auto& hooks = run.context.hooks;
    std::string host = hooks.host_name ? hooks.host_name() : system_host_name();
    return ping_text(remote_protocol::Ping{std::move(host), run.context.port, "0.1.0"});
}
InterfaceLister lister_of(const ServerHooks& hooks) {
    if (hooks.interfaces) return hooks.interfaces;
    return InterfaceLister(list_interfaces);
}
// The listing on the blocking executor, made here for the same reason: the lister is a class-type
// temporary that a co_await expression would hold.
auto list_on(asio::any_io_executor blocking, const ServerHooks& hooks) {
    return on_executor(std::move(blocking), lister_of(hooks));
}
}  // namespace

// Loops without an exit of its own; the shared_ptr parameter keeps the run, and so the references
// into it, alive across every suspension. The socket is kept between cycles and dropped on a
// restart request, a failed set-up or when the setting goes off.
asio::awaitable<void> discovery_broadcast(std::shared_ptr<RunState> run) {
    const auto& hooks = run->context.hooks;
    auto& flags = *run->context.discovery;
    // Built once, before the loop: a host name changed later is not picked up by a running
    // broadcast.
    const std::string ping = ping_bytes(*run);
    auto ex = co_await asio::this_coro::executor;
    std::optional<udp::socket> socket;
    asio::steady_timer timer(ex);
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        // The exchange consumes the request, so one request reopens the socket once.
        if (flags.restart_requested.exchange(0) != 0) socket.reset();
        if (flags.enabled.load() == 0) {
            flags.status.store(static_cast<std::uint8_t>(DiscoveryStatus::Off));
            socket.reset();
        } else {
            boost::system::error_code ec;
            if (!socket) {
                socket.emplace(ex);
                socket->open(udp::v4(), ec);
                // Port 0 lets the system choose the sending port. Each step runs only if the one
                // before succeeded, so ec keeps the first failure for the log line below.
                if (!ec) socket->bind(udp::endpoint(asio::ip::address_v4::any(), 0), ec);
                // Without this option the system refuses sends to a broadcast address.
                if (!ec) socket->set_option(asio::socket_base::broadcast(true), ec);
                if (ec) socket.reset();
            }
            if (!socket) {
                // The exchange gives the previous status, so a lasting failure is logged once, on
                // the change to Failed, while opening is retried every cycle.
                if (flags.status.exchange(static_cast<std::uint8_t>(DiscoveryStatus::Failed)) !=
                    static_cast<std::uint8_t>(DiscoveryStatus::Failed))
                    TLOG_WARN(log_target, "discovery broadcast failed: {}", ec.message());
            } else {
                // Listed anew each cycle, so interfaces that come or go are followed without a
                // restart.
                auto interfaces = co_await list_on(run->blocking, hooks);
                bool any_sent = false;
                boost::system::error_code last_error;
                for (const auto& target : broadcast_targets(hooks.limited_broadcast, interfaces)) {
                    boost::system::error_code bad;
                    const auto address = asio::ip::make_address_v4(target, bad);
                    if (bad) {
                        last_error = bad;
                        continue;
                    }
                    // as_tuple hands the error back instead of throwing, so one unreachable
                    // network does not keep the ping from the remaining targets.
                    auto [send_error, n] = co_await socket->async_send_to(
                        asio::buffer(ping), udp::endpoint(address, hooks.discovery_port), asio::as_tuple(asio::use_awaitable));
                    if (send_error)
                        last_error = send_error;
                    else
                        any_sent = true;
                }
                // One delivered send is enough: with three targets and two errors the status is
                // still Running.
                if (any_sent) {
                    flags.status.store(static_cast<std::uint8_t>(DiscoveryStatus::Running));
                } else if (flags.status.exchange(static_cast<std::uint8_t>(DiscoveryStatus::Failed)) !=
                           static_cast<std::uint8_t>(DiscoveryStatus::Failed)) {
                    TLOG_WARN(log_target, "discovery broadcast failed on every interface: {}", last_error.message());
                }
            }
        }
        // Ticks missed while a cycle ran are skipped, not made up.
        next += hooks.discovery_period;
        const auto now = std::chrono::steady_clock::now();
        // With a period of 1 s, a tick due at 10.0 and a cycle ending at 12.4, next becomes 11.0
        // and is moved to 12.4: the next cycle starts at once and the one after is due at 13.4.
        if (next < now) next = now;
        timer.expires_at(next);
        // The flags are read again only after this wait, so a changed setting can take up to a
        // period to show.
        co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    }
}

}  // namespace tolvane::server
