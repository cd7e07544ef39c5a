/*
 * Runs one endless coroutine that turns received Art-Net timecode datagrams into clock positions.
 * The outer loop idles while there is no input source, then binds a socket; the inner loop serves
 * datagrams and a periodic tick until the sources are gone or receiving keeps failing. Datagrams
 * go to the receiver, which drops the desk's own output and updates the clock of each source that
 * follows the sender. The port published through artnet_send_port links this side to the output
 * loop: it marks a datagram as possibly the desk's own.
 */
#include "engine/timecode/artnet_input.hpp"

#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <random>
#include <tuple>

#include "core/address_reuse.hpp"
#include "core/log.hpp"
#include "engine/auto_names.hpp"
#include "engine/events/main_window_post.hpp"
#include "engine/timecode/artnet_packet.hpp"
#include "engine/timecode/clock.hpp"
#include "engine/timecode/engine_jobs.hpp"
#include "runtime/engine.hpp"

namespace tolvane::engine::timecode {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace asio::experimental::awaitable_operators;

constexpr std::string_view artnet_input_log_target = "Tolvane::engine::timecode::artnet";

asio::awaitable<void> wait_for(std::chrono::milliseconds d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(asio::use_awaitable);
}

// The socket bound on all interfaces, or the error text.
std::optional<udp::socket> open_socket(const asio::any_io_executor& ex, std::uint16_t port, std::string& error) {
    udp::socket socket(ex);
    boost::system::error_code ec;
    socket.open(udp::v4(), ec);  // Asio opens sockets close-on-exec
    // Reuse has to be set before bind, since it decides whether the bind may share the port. Each
    // step runs only while no earlier one failed, so the first error is the one reported.
    if (!ec && core::reuses_address(port)) socket.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) socket.set_option(asio::socket_base::broadcast(true), ec);
    // Lets the direct receive_from in the loop return would_block when no datagram is there,
    // instead of stalling the engine thread.
    if (!ec) socket.non_blocking(true, ec);
    if (!ec) socket.bind(udp::endpoint(asio::ip::address_v4::any(), port), ec);
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    return socket;
}

// Whether a datagram waits in the socket now.
bool datagram_waiting(udp::socket& socket) {
    boost::system::error_code ec;
    return socket.available(ec) > 0 && !ec;
}

bool coin(std::minstd_rand& random) { return std::uniform_int_distribution<int>(0, 1)(random) == 1; }

asio::awaitable<void> artnet_input_loop(runtime::BlockingPool& pool, ArtnetInputConfig config) {
    const auto ex = co_await asio::this_coro::executor;
    std::array<std::uint8_t, 1024> buffer{};
    std::minstd_rand random(std::random_device{}());
    for (;;) {
        if (artnet_input_sources().empty()) {
            co_await wait_for(config.tick);
            continue;
        }
        std::string error;
        std::optional<udp::socket> socket = open_socket(ex, config.port, error);
        if (!socket) {
            TLOG_WARN(artnet_input_log_target, "artnet: bind {} failed, retrying: {}", config.port, error);
            co_await wait_for(config.bind_retry);
            continue;
        }
        // Asked from the socket, because a configured port of 0 lets the system choose one.
        const std::uint16_t bound = socket->local_endpoint().port();
        config.listening_port->store(bound);
        TLOG_INFO(artnet_input_log_target, "artnet: listening on {}", bound);
        ArtnetReceiver receiver;
        ArtnetReceiveFailures recv_errors;
        asio::steady_timer tick(ex);
        // The first tick comes at once, before any datagram: until it has listed the desk's own
        // addresses, the desk's own output received back would look like a sender and could take
        // a source.
        auto next_tick = std::chrono::steady_clock::now();
        bool first_tick = true;
        bool release = false;
        while (!release) {
            udp::endpoint sender;
            boost::system::error_code ec;
            std::size_t size = 0;
            bool serve_tick = false;
            if (std::chrono::steady_clock::now() >= next_tick) {
                // The tick is due: when a datagram waits too, which comes first is drawn each
                // time, so a socket that always holds a datagram cannot hold the tick off.
                serve_tick = first_tick || !datagram_waiting(*socket) || coin(random);
                if (!serve_tick) {
                    size = socket->receive_from(asio::buffer(buffer), sender, 0, ec);
                    // The datagram reported as waiting may be gone by now; would_block then just
                    // starts the loop over, with the tick still due.
                    if (ec == asio::error::would_block || ec == asio::error::try_again) continue;
                }
            } else {
                tick.expires_at(next_tick);
                // as_tuple delivers errors as values, so a failed receive ends the wait just as a
                // received datagram does, without an exception. Index 0 is the receive and index 1
                // the tick; the one that loses is cancelled.
                auto outcome = co_await (socket->async_receive_from(asio::buffer(buffer), sender,
                                                                    asio::experimental::as_tuple(asio::use_awaitable)) ||
                                         tick.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
                serve_tick = outcome.index() == 1;
                if (!serve_tick) std::tie(ec, size) = std::get<0>(outcome);
            }
            if (serve_tick) {
                first_tick = false;
                // Counted from now, so ticks missed during a pause are not made up in a burst.
                next_tick = std::chrono::steady_clock::now() + config.tick;
                if (artnet_input_sources().empty()) {
                    TLOG_INFO(artnet_input_log_target, "artnet: no input sources, releasing {}", bound);
                    release = true;
                } else if (artnet_send_port().load() != 0) {
                    // A named awaitable: g++ 12 destroys some temporaries of a co_await expression twice.
                    auto listing = run_on_pool(pool, [lister = config.lister] { return list_local_addresses(lister); });
                    receiver.own_addresses = co_await std::move(listing);
                }
                continue;
            }
            if (ec) {
                const auto step = recv_errors.failed();
                if (step.warn) {
                    TLOG_WARN(artnet_input_log_target, "artnet: recv failed: {}", ec.message(),
                              core::log::kv("errors", recv_errors.count()));
                }
                co_await wait_for(step.pause);
                // Leaving the inner loop here closes the socket, and the outer loop opens a new
                // one with a fresh receiver and failure count, provided a source still exists.
                release = step.reopen;
                continue;
            }
            recv_errors.succeeded();
            receiver.handle_datagram(std::span(buffer.data(), size), sender.address().to_string(), sender.port(),
                                     timecode_now_ns());
        }
        config.listening_port->store(0);
    }
}

}  // namespace

ArtnetReceiveFailures::Step ArtnetReceiveFailures::failed() noexcept {
    ++count_;
    // The 3rd failure pauses 15 ms, the 20th to the 49th 100 ms; the 50th warns again and asks for
    // a new socket.
    if (count_ >= 50) return {count_ == 50, std::chrono::milliseconds(1000), true};
    return {count_ == 1, std::chrono::milliseconds(5 * std::min<std::uint32_t>(count_, 20)), false};
}

std::atomic<std::uint16_t>& artnet_send_port() noexcept {
    static std::atomic<std::uint16_t> port{0};
    return port;
}

void ArtnetReceiver::handle_datagram(std::span<const std::uint8_t> datagram, const std::string& sender_address,
                                     std::uint16_t sender_port, std::uint64_t now_ns) {
    const std::uint16_t send_port = artnet_send_port().load();
    // Port and address must both match: another machine may send from the same port number, and
    // another program on this desk from a different port.
    if (send_port != 0 && sender_port == send_port && own_addresses.contains(sender_address)) return;
    const std::optional<ArtTimecode> packet = parse_artnet_timecode(datagram);
    if (!packet) return;
    for (const std::string& id : artnet_input_sources()) {
        const ClockHandle clock = find_timecode_clock(id);
        if (!clock) continue;
        SenderVerdict verdict = clock_hears_sender(*clock, sender_address, now_ns);
        // Posted before the follow check, so a notice also goes out for a sender that is not
        // followed.
        if (verdict.notice) post_main_window_event(NoticeEvent{1, std::move(*verdict.notice)});
        if (!verdict.follow) continue;
        // The insert comes last so an id is remembered only on a real mismatch, which limits the
        // warning to one per source for each opened socket. The position is set regardless, with
        // the label counted at the clock's own rate.
        if (packet->type != clock->fps && rate_warned_.insert(id).second) {
            TLOG_WARN(artnet_input_log_target, "artnet: frame rate mismatch", core::log::kv("source", id),
                      core::log::kv("packet", frame_rate_label(packet->type)),
                      core::log::kv("source_fps", frame_rate_label(clock->fps)));
        }
        clock_set_position(*clock, artnet_frame_count(packet->label, clock->fps), 0);
    }
}

void spawn_artnet_input(runtime::EngineExecutor& engine, runtime::BlockingPool& pool, ArtnetInputConfig config) {
    runtime::spawn_on_strand(engine, artnet_input_loop(pool, std::move(config)), asio::detached);
}

}  // namespace tolvane::engine::timecode
