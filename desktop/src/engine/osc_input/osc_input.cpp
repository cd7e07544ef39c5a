#include "engine/osc_input/osc_input.hpp"

#include <sys/stat.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/debug_quote.hpp"
#include "core/log.hpp"
#include "core/log_limit.hpp"
#include "engine/events/cue_numbers.hpp"
#include "engine/events/trouble_notices.hpp"
#include "engine/osc/osc_packet.hpp"
#include "engine/osc_input/osc_commands.hpp"
#include "runtime/engine.hpp"

namespace tolvane::engine::osc_input {

namespace asio = boost::asio;
using udp = asio::ip::udp;
using namespace asio::experimental::awaitable_operators;

namespace {

// True when the token was cancelled before the wait ran out.
asio::awaitable<bool> wait_or_cancelled(std::chrono::milliseconds wait, const runtime::CancellationToken& token) {
    if (token.is_cancelled()) co_return true;
    asio::steady_timer timer(co_await asio::this_coro::executor, wait);
    const auto outcome = co_await (timer.async_wait(asio::as_tuple(asio::use_awaitable)) ||
                                   runtime::engine_cancelled(token));
    co_return outcome.index() == 1 || token.is_cancelled();
}

}  // namespace

namespace {

std::optional<std::uint32_t> numbered_cue(const PlaybackAction& action) {
    if (const auto* go = std::get_if<playback_action::Go>(&action)) return go->cue_number;
    if (const auto* stop = std::get_if<playback_action::Stop>(&action)) return stop->cue_number;
    return std::nullopt;
}

// A stop that would stop nothing: of a cue that is not playing, or of the selected cue or all
// cues while none is.
bool stops_nothing(const PlaybackAction& action) {
    if (const auto* stop = std::get_if<playback_action::Stop>(&action))
        return stop->cue_number ? !cue_number_may_be_playing(*stop->cue_number) : !any_cue_may_be_playing();
    if (std::holds_alternative<playback_action::StopAll>(action) ||
        std::holds_alternative<playback_action::ForceStopAll>(action))
        return !any_cue_may_be_playing();
    return false;
}

}  // namespace

QueueBudget osc_queue_budget() {
    return QueueBudget(max_queued_commands, max_queued_commands_per_sender, max_quiet_commands);
}

std::size_t handle_osc_datagram(std::span<const std::uint8_t> datagram, std::string_view sender,
                                MainWindowSender& events, QueueBudget& queued,
                                std::chrono::steady_clock::time_point now) {
    osc::OscDecodeNotes notes;
    const auto messages = osc::decode_osc_packet(datagram, &notes);
    if (!messages) {
        // Nothing of it is carried out: a datagram cut or forged halfway could fire a GO.
        TLOG_WARN_LIMITED_EVERY(log_target, 1, std::chrono::seconds(1), "osc: undecodable packet from {} dropped: {}",
                                sender, osc::osc_decode_error_text(messages.error()));
        return 0;
    }
    if (notes.too_deep_bundles > 0)
        TLOG_WARN_LIMITED_EVERY(log_target, 1, std::chrono::seconds(1),
                                "osc: {} bundle(s) from {} nested deeper than {} levels dropped",
                                notes.too_deep_bundles, sender, osc::max_bundle_depth);
    std::size_t sent = 0;
    std::size_t commands = 0;
    std::size_t no_place = 0;
    for (const auto& message : *messages) {
        const auto action = osc_playback_action(message);
        if (!action) {
            TLOG_DEBUG_LIMITED(log_target, "osc: ignored {} {}", core::log_excerpt(message.address),
                               core::log_excerpt(osc_value_debug(message.value)));
            continue;
        }
        // One bundle may hold thousands of messages: past a console's few, they are a flood.
        if (++commands > max_commands_per_datagram) continue;
        if (const auto number = numbered_cue(*action); number && !show_has_cue_number(*number)) {
            TLOG_INFO_LIMITED(log_target, "osc: no cue number {}", *number);
            continue;
        }
        if (stops_nothing(*action)) {
            TLOG_INFO_LIMITED(log_target, "osc: {} from {} dropped, it stops nothing: no such cue is playing",
                              playback_action_debug(*action), sender);
            continue;
        }
        auto ticket = queued.take(sender, now, sent);
        if (!ticket) {
            ++no_place;
            continue;
        }
        // One line per command, but no more than a limit per interval: any machine on the network
        // may send, and a flood must not fill the disk.
        TLOG_INFO_LIMITED(log_target, "osc: {} -> {}", core::log_excerpt(message.address),
                          playback_action_debug(*action));
        if (events.send(PlaybackActionEvent{*action, now, std::move(*ticket), std::string(sender)})) ++sent;
    }
    if (commands > max_commands_per_datagram)
        TLOG_WARN_LIMITED_EVERY(log_target, 1, std::chrono::seconds(1),
                                "osc: {} commands of one datagram dropped, at most {} are carried out",
                                commands - max_commands_per_datagram, max_commands_per_datagram);
    if (no_place > 0)
        TLOG_WARN_LIMITED_EVERY(log_target, 1, std::chrono::seconds(1),
                                "osc: {} commands from {} dropped, {} of its own and {} in all are waiting for the "
                                "main window already",
                                no_place, sender, queued.waiting(sender), queued.waiting());
    return sent;
}

namespace {

// Cancels the pending receive of a socket when the token is cancelled: registered once per bound
// socket, so a datagram's way through costs one plain receive.
class CancelReceive final : public runtime::WakeTarget {
public:
    CancelReceive(asio::any_io_executor strand, std::weak_ptr<udp::socket> socket)
        : strand_(std::move(strand)), socket_(std::move(socket)) {}
    void wake(std::uint64_t) override {
        asio::post(strand_, [socket = socket_] {
            if (auto s = socket.lock()) {
                boost::system::error_code ignored;
                s->cancel(ignored);
            }
        });
    }

private:
    asio::any_io_executor strand_;
    std::weak_ptr<udp::socket> socket_;
};

// The datagrams the system dropped at `fd` since it was opened, for want of room in its receive
// buffer: the last column of this network namespace's UDP table, in the socket's row (by inode).
// Its columns: sl, local, remote, st, tx:rx, tr:tm, retrnsmt, uid, timeout, inode, ref, pointer,
// drops.
std::optional<std::uint64_t> system_drops(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    const std::string inode = std::to_string(st.st_ino);
    std::ifstream table("/proc/self/net/udp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream row(line);
        std::array<std::string, 13> fields;
        for (auto& field : fields) row >> field;
        if (!row.fail() && fields[9] == inode) return std::strtoull(fields[12].c_str(), nullptr, 10);
    }
    return std::nullopt;
}

// Every drops period while `socket` is open, on its strand: tells when the system starts
// dropping datagrams at it and when it has stopped.
asio::awaitable<void> watch_system_drops(std::weak_ptr<udp::socket> socket, std::uint16_t port, MainWindowSender events,
                                         runtime::CancellationToken token, OscInputTimings timings) {
    TroubleNotices notices("OSC datagrams dropped by the system, unread", "at", timings.drops_quiet);
    const std::string source = fmt::format("port {}", port);
    std::optional<std::uint64_t> last;
    for (;;) {
        if (co_await wait_or_cancelled(timings.drops_period, token)) co_return;
        const auto open = socket.lock();
        if (!open || !open->is_open()) co_return;
        const auto now = std::chrono::steady_clock::now();
        if (const auto drops = system_drops(open->native_handle())) {
            if (last && *drops > *last) {
                TLOG_WARN_LIMITED(log_target, "osc: the system dropped {} datagrams at port {}", *drops - *last, port);
                if (auto started = notices.occurred(source, now, *drops - *last))
                    events.send(NoticeEvent{1, std::move(*started)});
            }
            last = drops;
        }
        for (auto& text : notices.ended(now)) events.send(NoticeEvent{0, std::move(text)});
    }
}

// The task's body, on a strand: the cancellation above and the receive loop never run at once.
asio::awaitable<void> run_osc_input(std::uint16_t port, MainWindowSender events, runtime::CancellationToken token,
                                    OscInputTimings timings) {
    const auto strand = co_await asio::this_coro::executor;
    std::vector<std::uint8_t> buffer(65536);
    QueueBudget queued = osc_queue_budget();
    bool bind_failure_reported = false;
    bool receive_error_reported = false;
    for (;;) {
        if (co_await wait_or_cancelled(bind_failure_reported ? timings.retry_wait : timings.first_bind_wait, token))
            co_return;
        auto socket = std::make_shared<udp::socket>(strand);
        boost::system::error_code error;
        socket->open(udp::v4(), error);
        if (!error) socket->bind(udp::endpoint(asio::ip::address_v4::any(), port), error);
        if (error) {
            if (!bind_failure_reported) {
                TLOG_WARN(log_target, "osc: bind port {} failed: {}", port, error.message());
                events.send(NoticeEvent{2, fmt::format("OSC control could not open port {}: {}. Retrying.", port,
                                                       error.message())});
                bind_failure_reported = true;
            }
            continue;
        }
        if (bind_failure_reported) {
            events.send(NoticeEvent{0, fmt::format("OSC control listening on port {}", port)});
            bind_failure_reported = false;
        }
        TLOG_INFO(log_target, "osc: listening on udp {}", port);
        timings.bound_port->store(socket->local_endpoint(error).port());
        const auto registration =
            token.wake_on_cancel(runtime::Waker(std::make_shared<CancelReceive>(strand, socket), 1));
        asio::co_spawn(strand, watch_system_drops(socket, timings.bound_port->load(), events, token, timings),
                       asio::detached);

        for (;;) {
            if (token.is_cancelled()) {
                timings.bound_port->store(0);
                co_return;
            }
            udp::endpoint sender;
            const auto [receive_error, size] =
                co_await socket->async_receive_from(asio::buffer(buffer), sender, asio::as_tuple(asio::use_awaitable));
            if (receive_error == asio::error::operation_aborted) continue;  // cancelled: seen at the top
            if (receive_error) {
                if (!receive_error_reported) {
                    TLOG_WARN(log_target, "osc: receive error, rebinding: {}", receive_error.message());
                    receive_error_reported = true;
                }
                break;
            }
            receive_error_reported = false;
            handle_osc_datagram(std::span(buffer).first(size), sender.address().to_string(), events, queued);
        }
        timings.bound_port->store(0);
    }
}

}  // namespace

asio::awaitable<void> osc_input_task(std::uint16_t port, MainWindowSender events, runtime::CancellationToken token,
                                     OscInputTimings timings) {
    const auto ex = co_await asio::this_coro::executor;
    // A named awaitable: g++ 12 destroys some temporaries of a co_await expression twice.
    auto body = runtime::spawn_on_strand(ex, run_osc_input(port, std::move(events), std::move(token), std::move(timings)),
                                         asio::use_awaitable);
    co_await std::move(body);
}

}  // namespace tolvane::engine::osc_input
