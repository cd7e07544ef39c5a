#include "engine/send/discovery_listener.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <variant>

#include "core/address_reuse.hpp"
#include "core/expected.hpp"
#include "core/log.hpp"
#include "engine/blocking_jobs.hpp"
#include "engine/send/discovery_ping.hpp"
#include "runtime/engine.hpp"
#include "runtime/mpsc.hpp"
#include "runtime/select.hpp"
#include "runtime/time.hpp"

namespace tolvane::engine::send {
namespace {

namespace asio = boost::asio;
using udp = asio::ip::udp;
using namespace asio::experimental::awaitable_operators;

// What the socket half tells the listener task.
struct SocketOpened {};
struct SocketOpenFailed {
    std::string error;
};
struct SocketReceiveFailed {
    std::string error;
};
struct HeardPing {
    Ipv4 sender{};
    remote_protocol::Ping ping;
};
using SocketNews = std::variant<SocketOpened, SocketOpenFailed, SocketReceiveFailed, HeardPing>;
using NewsSender = runtime::mpsc::Sender<SocketNews>;

// A few seconds of announcements from a busy network; beyond that they are dropped (UDP loses
// them anyway, and the next second repeats them).
constexpr std::size_t news_capacity = 256;
// Datagrams read per wake-up before the socket yields to the rest of the engine.
constexpr int reads_per_wake = 64;

std::string system_error_text(int code) { return std::error_code(code, std::system_category()).message(); }

// SO_REUSEADDR on its fixed port, so a desk whose last listener has not quite let go binds again at once.
core::expected<int, std::string> open_discovery_socket(const DiscoveryOptions& options) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return core::unexpected(system_error_text(errno));
    const int one = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options.port);
    std::memcpy(&address.sin_addr, options.bind_ip.data(), options.bind_ip.size());
    if ((core::reuses_address(options.port) && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        return core::unexpected(system_error_text(error));
    }
    return fd;
}

std::uint16_t local_port(int fd) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

// True when the token was cancelled before the wait ran out.
asio::awaitable<bool> wait_or_cancelled(std::chrono::milliseconds wait, const runtime::CancellationToken& token) {
    if (token.is_cancelled()) co_return true;
    asio::steady_timer timer(co_await asio::this_coro::executor, wait);
    const auto outcome =
        co_await (timer.async_wait(asio::as_tuple(asio::use_awaitable)) || runtime::engine_cancelled(token));
    co_return outcome.index() == 1 || token.is_cancelled();
}

bool pass_on(NewsSender& to_ui, SocketNews news) {
    const auto sent = to_ui.try_send(std::move(news));
    return sent || sent.error() == runtime::mpsc::TrySendError::Full;
}

// Reads datagrams until the socket fails (its error text) or the listener is gone (empty).
asio::awaitable<std::string> receive_until_failure(udp::socket& socket, std::vector<std::uint8_t>& buffer,
                                                   NewsSender& to_ui, const runtime::CancellationToken& token) {
    for (;;) {
        if (token.is_cancelled() || to_ui.is_closed()) co_return std::string();
        auto woke = co_await (socket.async_wait(udp::socket::wait_read, asio::as_tuple(asio::use_awaitable)) ||
                              runtime::engine_cancelled(token));
        if (woke.index() == 1) co_return std::string();
        if (const auto [error] = std::get<0>(woke); error) co_return error.message();
        for (int read = 0; read < reads_per_wake; ++read) {
            sockaddr_in from{};
            iovec part{buffer.data(), buffer.size()};
            msghdr message{};
            message.msg_name = &from;
            message.msg_namelen = sizeof from;
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            const ssize_t n = ::recvmsg(socket.native_handle(), &message, MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
                co_return system_error_text(errno);
            }
            // Larger than the buffer: dropped whole, the socket stays open.
            if ((message.msg_flags & MSG_TRUNC) != 0 || from.sin_family != AF_INET) continue;
            auto ping = decode_ping(std::span(buffer.data(), static_cast<std::size_t>(n)));
            if (!ping) continue;
            HeardPing heard{{}, std::move(*ping)};
            std::memcpy(heard.sender.data(), &from.sin_addr, heard.sender.size());
            if (!pass_on(to_ui, std::move(heard))) co_return std::string();
        }
    }
}

// The socket half, on a strand of the engine: opens, reads, and after a failure waits before it
// opens again, until the token is cancelled or the listener task is gone.
asio::awaitable<void> run_discovery_socket(DiscoveryOptions options, NewsSender to_ui, runtime::CancellationToken token) {
    const auto executor = co_await asio::this_coro::executor;
    std::vector<std::uint8_t> buffer(max_ping_bytes);  // zeroed once, reused for every datagram
    for (;;) {
        if (token.is_cancelled() || to_ui.is_closed()) co_return;
        auto opened = open_discovery_socket(options);
        if (!opened) {
            if (!pass_on(to_ui, SocketOpenFailed{opened.error()})) co_return;
            if (co_await wait_or_cancelled(options.reopen_wait, token)) co_return;
            continue;
        }
        udp::socket socket(executor);
        boost::system::error_code error;
        socket.assign(udp::v4(), *opened, error);
        if (error) {
            ::close(*opened);
            if (!pass_on(to_ui, SocketOpenFailed{error.message()})) co_return;
            if (co_await wait_or_cancelled(options.reopen_wait, token)) co_return;
            continue;
        }
        options.bound_port->store(local_port(socket.native_handle()));
        if (!pass_on(to_ui, SocketOpened{})) co_return;
        const std::string failure = co_await receive_until_failure(socket, buffer, to_ui, token);
        socket.close(error);
        options.bound_port->store(0);
        if (failure.empty() || !pass_on(to_ui, SocketReceiveFailed{failure})) co_return;
        if (co_await wait_or_cancelled(options.reopen_wait, token)) co_return;
    }
}

void apply(DeskDiscovery& desks, SocketNews news, runtime::TimePoint now) {
    std::visit(
        [&](auto& item) {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, HeardPing>) {
                desks.hear(item.sender, item.ping, now);
            } else if constexpr (std::is_same_v<T, SocketOpened>) {
                desks.opened();
            } else if constexpr (std::is_same_v<T, SocketOpenFailed>) {
                if (auto warning = desks.open_failed(item.error)) TLOG_WARN(log_target, "{}", *warning);
            } else {
                TLOG_WARN(log_target, "send: discovery listener error: {}", item.error);
            }
        },
        news);
}

LocalAddresses run_probe(const std::function<LocalAddresses()>& probe) { return probe(); }
// A probe that failed or was abandoned leaves the listener without its own addresses.
LocalAddresses probed_or_empty(std::optional<LocalAddresses> probed) {
    if (!probed) return {};
    return std::move(*probed);
}

struct CancelOnExit {
    runtime::CancellationToken token;
    ~CancelOnExit() { token.cancel(); }
};

}  // namespace

runtime::Task<void> send_discovery_listener(runtime::EngineExecutor& engine, std::optional<std::uint16_t> own_port,
                                            DeskListUpdate on_update, DiscoveryOptions options) {
    // No announcement is read before this desk knows its own addresses.
    auto probed = co_await run_blocking(std::bind_front(&run_probe, options.probe));
    DeskDiscovery desks(probed_or_empty(std::move(probed)), own_port);
    auto channel = runtime::mpsc::channel<SocketNews>(news_capacity);
    runtime::mpsc::Receiver<SocketNews> news = std::move(channel.second);
    const CancelOnExit stop_socket{runtime::CancellationToken()};
    runtime::spawn_on_strand(engine, run_discovery_socket(options, std::move(channel.first), stop_socket.token),
                             asio::detached);

    runtime::Clock& clock = runtime::UiExecutor::current().clock();
    runtime::Interval ticks(options.tick, runtime::MissedTicks::Skip);
    bool socket_gone = false;  // the engine shut down: only the timer is left
    for (;;) {
        if (socket_gone) {
            co_await ticks.tick();
        } else {
            auto woke = co_await runtime::select(news.recv(), ticks.tick());
            if (woke.index() == 0) {
                auto item = std::move(std::get<0>(woke));
                if (!item) socket_gone = true;
                // Whatever else has arrived is taken in the same turn: one list for the lot.
                while (item) {
                    apply(desks, std::move(*item), clock.now());
                    item = news.try_recv();
                }
            }
        }
        if (auto list = desks.settle(clock.now())) on_update(std::move(*list));
    }
}

runtime::Task<void> send_discovery_listener(std::optional<std::uint16_t> own_port, DeskListUpdate on_update,
                                            DiscoveryOptions options) {
    // Declared first, so it outlives the listener: the listener's socket is closed before the
    // engine thread is joined.
    runtime::EngineExecutor engine(1);
    co_await send_discovery_listener(engine, own_port, std::move(on_update), std::move(options));
}

}  // namespace tolvane::engine::send
