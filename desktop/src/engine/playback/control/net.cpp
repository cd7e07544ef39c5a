#include "engine/playback/control/net.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <mutex>
#include <random>

#include "core/log.hpp"
#include "engine/playback/control/wire_forms.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/engine.hpp"

namespace tolvane::engine::playback::control {
namespace {

using boost::system::error_code;
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

std::optional<std::uint16_t> read_port(std::string_view text) {
    std::uint16_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return port;
}

class SystemResolver final : public HostResolver {
public:
    explicit SystemResolver(runtime::BlockingPool& pool) : pool_(pool) {}

    asio::awaitable<core::expected<std::vector<asio::ip::address>, std::string>> resolve(std::string host) override {
        using Result = core::expected<std::vector<asio::ip::address>, std::string>;
        struct Shared {
            std::mutex mutex;
            Result result = core::unexpected(std::string("look-up dropped"));
        };
        auto shared = std::make_shared<Shared>();
        auto done = std::make_shared<StrandWake>(co_await asio::this_coro::executor,
                                                 std::chrono::steady_clock::time_point::max());
        pool_.submit([shared, done, host = std::move(host)] {
            asio::io_context context;
            tcp::resolver resolver(context);
            error_code error;
            const auto results = resolver.resolve(host, "", error);
            Result result = core::unexpected(error.message());
            if (!error) {
                std::vector<asio::ip::address> addresses;
                for (const auto& entry : results) addresses.push_back(entry.endpoint().address());
                result = std::move(addresses);
            }
            {
                std::lock_guard lock(shared->mutex);
                shared->result = std::move(result);
            }
            done->wake();
        });
        co_await done->wait();
        std::lock_guard lock(shared->mutex);
        co_return std::move(shared->result);
    }

private:
    runtime::BlockingPool& pool_;
};

}  // namespace

StrandWake::StrandWake(asio::any_io_executor strand, std::chrono::steady_clock::time_point deadline)
    : strand_(strand), timer_(strand, deadline) {}

void StrandWake::wake(std::uint64_t) {
    asio::post(strand_, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->woken_ = true;
            // Ends a wait in progress, and makes a wait that has not begun end at once.
            self->timer_.expires_at(std::chrono::steady_clock::time_point::min());
        }
    });
}

asio::awaitable<bool> StrandWake::wait() {
    co_await timer_.async_wait(as_result);
    co_return woken_;
}

asio::awaitable<bool> sleep_until_or_cancelled(std::chrono::steady_clock::time_point deadline,
                                               runtime::CancellationToken token) {
    auto wake = std::make_shared<StrandWake>(co_await asio::this_coro::executor, deadline);
    const auto registration = token.wake_on_cancel(runtime::Waker(wake, 1));
    co_await wake->wait();
    co_return token.is_cancelled();
}

std::shared_ptr<HostResolver> make_system_resolver(runtime::BlockingPool& pool) {
    return std::make_shared<SystemResolver>(pool);
}

asio::awaitable<core::expected<std::vector<tcp::endpoint>, std::string>> resolve_address(const ControlEnvironment& env,
                                                                                          std::string_view address) {
    const HostAndPort parts = split_socket_address(address);
    const auto port = read_port(parts.port);
    if (!port) co_return core::unexpected(std::string("invalid port"));
    error_code error;
    const auto literal = asio::ip::make_address(parts.host, error);
    if (!error) co_return std::vector<tcp::endpoint>{tcp::endpoint(literal, *port)};
    if (!env.resolver) co_return core::unexpected(std::string("no resolver"));
    auto found = co_await env.resolver->resolve(parts.host);
    if (!found) co_return core::unexpected(std::move(found.error()));
    std::vector<tcp::endpoint> endpoints;
    for (const auto& a : *found) endpoints.emplace_back(a, *port);
    co_return endpoints;
}

void drop_socket(UdpTarget& target) {
    target.socket.reset();
    ++target.socket_generation;
}

asio::awaitable<core::expected<void, std::string>> resolve_and_send(const ControlEnvironment& env, UdpTarget& target,
                                                                    std::string_view address,
                                                                    std::span<const std::uint8_t> packet) {
    if (!target.socket || !target.target) {
        auto endpoints = co_await resolve_address(env, address);
        if (!endpoints) co_return core::unexpected(std::move(endpoints.error()));
        if (endpoints->empty()) co_return core::unexpected(std::string("address did not resolve"));
        auto chosen = std::find_if(endpoints->begin(), endpoints->end(), [](const auto& e) { return e.address().is_v4(); });
        if (chosen == endpoints->end()) chosen = endpoints->begin();
        const udp::endpoint destination(chosen->address(), chosen->port());
        udp::socket fresh(co_await asio::this_coro::executor);
        error_code error;
        const udp::endpoint local = destination.address().is_v4() ? udp::endpoint(udp::v4(), 0) : udp::endpoint(udp::v6(), 0);
        fresh.open(local.protocol(), error);
        if (!error) fresh.bind(local, error);
        if (error) co_return core::unexpected(error.message());
        drop_socket(target);
        target.socket.emplace(std::move(fresh));
        target.target = destination;
    }
    if (auto outcome = send_now(target, packet)) co_return std::move(*outcome);
    const auto [error, sent] =
        co_await target.socket->async_send_to(asio::buffer(packet.data(), packet.size()), *target.target, as_result);
    (void)sent;
    if (error) {
        drop_socket(target);
        co_return core::unexpected(error.message());
    }
    co_return core::expected<void, std::string>{};
}

std::optional<core::expected<void, std::string>> send_now(UdpTarget& target, std::span<const std::uint8_t> packet) {
    if (!target.socket || !target.target) return std::nullopt;
    // A datagram socket almost never has to wait, so it is written without waiting; only a full
    // buffer makes the caller await room. (The mode is set once per socket: setting it is a
    // system call even when it is already on.)
    error_code error;
    if (!target.socket->non_blocking()) target.socket->non_blocking(true, error);
    if (!error) target.socket->send_to(asio::buffer(packet.data(), packet.size()), *target.target, 0, error);
    if (error == asio::error::would_block || error == asio::error::try_again) return std::nullopt;
    if (error) {
        drop_socket(target);
        return core::unexpected(error.message());
    }
    return core::expected<void, std::string>{};
}

namespace {

void note_sent(UdpTarget& target, std::string_view address) {
    if (target.failing) {
        target.failing = false;
        TLOG_INFO(log_target, "{}: sending to {} works again", target.label, address);
    }
}

// send_datagram once its first attempt has given `outcome`.
asio::awaitable<void> finish_datagram(const ControlEnvironment& env, UdpTarget& target, std::string_view address,
                                      std::span<const std::uint8_t> packet, core::expected<void, std::string> outcome) {
    if (!outcome) {
        drop_socket(target);
        target.target.reset();
        outcome = co_await resolve_and_send(env, target, address, packet);
    }
    if (!outcome) {
        if (!target.failing) {
            target.failing = true;
            TLOG_WARN(log_target, "{}: failed to send to {}: {}", target.label, address, outcome.error());
        }
        drop_socket(target);
        target.target.reset();
        co_return;
    }
    note_sent(target, address);
}

}  // namespace

asio::awaitable<void> send_datagram(const ControlEnvironment& env, UdpTarget& target, std::string_view address,
                                    std::span<const std::uint8_t> packet) {
    auto outcome = co_await resolve_and_send(env, target, address, packet);
    co_await finish_datagram(env, target, address, packet, std::move(outcome));
}

std::optional<udp::endpoint> accept_answer(UdpTarget& target, std::string_view address, error_code error,
                                           const udp::endpoint& source) {
    if (error) {
        if (target.answering) {
            target.answering = false;
            TLOG_WARN(log_target, "{}: {} stopped answering", target.label, address);
        }
        drop_socket(target);
        return std::nullopt;
    }
    if (!target.target || source.address() != target.target->address()) return std::nullopt;
    if (!target.answering) {
        target.answering = true;
        TLOG_INFO(log_target, "{}: {} is answering", target.label, address);
    }
    return source;
}

std::string endpoint_text(const udp::endpoint& endpoint) {
    return socket_address_text(endpoint.address().to_string(), endpoint.port());
}

asio::awaitable<core::expected<tcp::socket, std::string>> connect_tcp(const ControlEnvironment& env,
                                                                       std::string_view address,
                                                                       std::chrono::milliseconds limit,
                                                                       runtime::CancellationToken token) {
    using namespace asio::experimental::awaitable_operators;
    const std::string text(address);
    auto attempt = [&env, text]() -> asio::awaitable<core::expected<tcp::socket, std::string>> {
        auto endpoints = co_await resolve_address(env, text);
        if (!endpoints) co_return core::unexpected(std::move(endpoints.error()));
        std::string last_error = "address did not resolve";
        for (const auto& endpoint : *endpoints) {
            tcp::socket socket(co_await asio::this_coro::executor);
            const auto [error] = co_await socket.async_connect(endpoint, as_result);
            if (!error) co_return std::move(socket);
            last_error = error.message();
            if (error == asio::error::operation_aborted) break;
        }
        co_return core::unexpected(std::move(last_error));
    };
    // A connection made by the losing attempt is simply closed: it carried nothing yet.
    auto outcome = co_await (attempt() || sleep_until_or_cancelled(std::chrono::steady_clock::now() + limit, token));
    if (outcome.index() == 1)
        co_return core::unexpected(std::string(std::get<1>(outcome) ? "cancelled" : "timed out"));
    co_return std::move(std::get<0>(outcome));
}

bool set_keepalive_and_nodelay(tcp::socket& socket) {
    const int fd = socket.native_handle();
    const auto set = [fd](int level, int name, int value) {
        return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
    };
    bool ok = set(SOL_SOCKET, SO_KEEPALIVE, 1);
    ok = set(IPPROTO_TCP, TCP_KEEPIDLE, 3) && ok;
    ok = set(IPPROTO_TCP, TCP_KEEPINTVL, 2) && ok;
    ok = set(IPPROTO_TCP, TCP_KEEPCNT, 3) && ok;
    ok = set(IPPROTO_TCP, TCP_NODELAY, 1) && ok;
    return ok;
}

namespace {

// What a UDP connection's loop shares with the completions it starts and with its packet wake-up.
// All of it is used on the loop's strand only; completions may run after the loop has ended.
struct UdpLoopState {
    bool tick = false;
    bool timer_armed = false;
    bool receiving = false;
    bool received = false;
    std::uint64_t receive_generation = 0;
    error_code receive_error;
    std::size_t receive_size = 0;
    udp::endpoint source;
    std::array<std::uint8_t, 4096> buffer{};

    // A packet taken from the channel and not sent yet, and the error of its first attempt when
    // one was made.
    std::optional<Packet> packet;
    std::optional<std::string> packet_first_error;

    // Set while the loop runs (its frame holds what these point to).
    bool running = true;
    bool parked = false;  // the loop waits on its signal with no event in hand
    UdpTarget* target = nullptr;
    std::string_view address;
    const runtime::CancellationToken* token = nullptr;
    PacketReceiver* packets = nullptr;
    std::shared_ptr<runtime::detail::EngineSignal> signal;
    runtime::Waker packet_waker;

    bool answer_ready() const { return received && receive_generation == target->socket_generation; }
};

// Packets queued while the loop is parked with nothing else ready go out from here, on the loop's
// strand, each as send_datagram's first attempt made at once, for as long as the socket takes
// them without waiting. The first one that cannot go (no socket yet, a full buffer, an error) is
// handed to the loop with what its attempt gave, and the loop sends it by the usual rules and
// takes the rest in turn. A loop that is busy polls the channel itself before it waits again.
void send_queued_packets(UdpLoopState& state) {
    while (state.running && state.parked && !state.packet && !state.token->is_cancelled() && !state.tick &&
           !state.answer_ready()) {
        auto polled = state.packets->poll(state.packet_waker);  // empty: the wake-up stays registered
        if (!polled) return;
        if (!*polled) break;  // every sender gone: the loop sees it
        Packet packet = std::move(**polled);
        auto outcome = send_now(*state.target, packet);
        if (outcome && *outcome) {
            note_sent(*state.target, state.address);
            continue;
        }
        if (outcome) state.packet_first_error = std::move(outcome->error());
        state.packet = std::move(packet);
        break;
    }
    if (state.running) state.signal->wake(2);
}

// The wake-up a loop leaves with its packet channel: it runs send_queued_packets on the loop's
// strand. A sender on an engine thread (a dispatch job) runs it at once on that thread when the
// strand is free, so the packet is on the wire before the sender goes on; from any other thread
// it is posted to the engine.
class PacketWake final : public runtime::WakeTarget {
public:
    PacketWake(asio::any_io_executor strand, std::weak_ptr<UdpLoopState> state)
        : strand_(std::move(strand)), state_(std::move(state)) {}
    void wake(std::uint64_t) override {
        asio::dispatch(strand_, [state = state_] {
            if (const auto s = state.lock()) send_queued_packets(*s);
        });
    }

private:
    asio::any_io_executor strand_;
    std::weak_ptr<UdpLoopState> state_;
};

}  // namespace

asio::awaitable<void> run_udp_loop(const ControlEnvironment& env, UdpTarget& target, std::string_view address,
                                   runtime::CancellationToken token, PacketReceiver& packets,
                                   std::chrono::milliseconds period, UdpLoopHandlers handlers) {
    const auto executor = co_await asio::this_coro::executor;
    auto state = std::make_shared<UdpLoopState>();
    auto signal = std::make_shared<runtime::detail::EngineSignal>(executor);
    state->target = &target;
    state->address = address;
    state->token = &token;
    state->packets = &packets;
    state->signal = signal;
    state->packet_waker = runtime::Waker(std::make_shared<PacketWake>(executor, state), 2);
    // However the loop ends (also when its frame is destroyed with the engine), the wake-up
    // stops using what the frame holds.
    struct Stop {
        UdpLoopState& state;
        ~Stop() {
            state.running = false;
            state.parked = false;
        }
    } stop{*state};
    const auto registration = token.wake_on_cancel(runtime::Waker(signal, 1));

    asio::steady_timer timer(executor);
    auto next_tick = std::chrono::steady_clock::now();
    std::minstd_rand random{std::random_device{}()};

    for (;;) {
        if (!state->tick && !state->timer_armed) {
            timer.expires_at(next_tick);
            state->timer_armed = true;
            timer.async_wait([state, signal](error_code error) {
                state->timer_armed = false;
                if (!error) state->tick = true;
                signal->wake(1);
            });
        }
        if (!state->packet) {
            if (auto polled = packets.poll(state->packet_waker); polled && *polled) state->packet = std::move(**polled);
        }
        if (state->received && state->receive_generation != target.socket_generation) state->received = false;
        if (target.socket && !state->receiving && !state->received) {
            state->receiving = true;
            state->receive_generation = target.socket_generation;
            target.socket->async_receive_from(
                asio::buffer(state->buffer), state->source,
                [state, signal, generation = target.socket_generation](error_code error, std::size_t size) {
                    state->receiving = false;
                    state->received = true;
                    state->receive_generation = generation;
                    state->receive_error = error;
                    state->receive_size = size;
                    signal->wake(1);
                });
        }
        const std::array<bool, 4> ready{token.is_cancelled(), state->tick, state->packet.has_value(),
                                        state->answer_ready()};
        if (ready == std::array<bool, 4>{}) {
            state->parked = true;
            co_await signal->wait();
            state->parked = false;
            continue;
        }
        const std::size_t first = random() % ready.size();
        std::size_t event = first;
        while (!ready[event]) event = (event + 1) % ready.size();
        switch (event) {
            case 0: co_return;
            case 1: {
                state->tick = false;
                const auto now = std::chrono::steady_clock::now();
                while (next_tick <= now) next_tick += period;
                co_await handlers.on_tick();
                break;
            }
            case 2: {
                const Packet taken = std::move(*state->packet);
                state->packet.reset();
                auto first_error = std::exchange(state->packet_first_error, std::nullopt);
                if (first_error)
                    co_await finish_datagram(env, target, address, taken, core::unexpected(std::move(*first_error)));
                else
                    co_await send_datagram(env, target, address, taken);
                break;
            }
            case 3: {
                state->received = false;
                if (const auto source = accept_answer(target, address, state->receive_error, state->source))
                    co_await handlers.on_answer(std::span<const std::uint8_t>(state->buffer.data(), state->receive_size),
                                                *source);
                break;
            }
        }
    }
}

}  // namespace tolvane::engine::playback::control
