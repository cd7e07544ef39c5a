/*
 * Holds a TCP link to an SQ console open across outages, writing queued command blocks and turning
 * incoming MIDI machine control into transport events. The outer coroutine connects, serves,
 * closes and pauses in a loop until its token fires; the inner one serves a single connection and
 * reports why it ended. Commands queued while there is no connection are discarded, not saved for
 * the next one.
 */
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <random>

#include "core/log.hpp"
#include "engine/midi/midi_stream.hpp"
#include "engine/playback/control/net.hpp"
#include "engine/playback/control/tasks.hpp"
#include "engine/playback/control/wire_forms.hpp"
#include "runtime/engine.hpp"

namespace tolvane::engine::playback::control {
namespace {

using boost::system::error_code;
// Makes an awaited operation return its error code in a tuple instead of throwing, so a lost
// connection is handled as an ordinary result.
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

// Cancelled ends the whole link, while Closed and Failed lead to a pause and a new attempt. The
// error text is filled in for Failed only.
struct ServeEnd {
    enum class How { Closed, Failed, Cancelled } how;
    std::string error;
};

// One open connection: command blocks out, MIDI in, until the console closes, an I/O error, or
// the token. Blocks are written whole and in order; a read that completed is handled even when
// the token fired meanwhile is the event picked, so no bytes are lost to a race.
asio::awaitable<ServeEnd> serve_sq_connection(tcp::socket& stream, MainWindowSender& events, PacketReceiver& commands,
                                              bool midi_transport, runtime::CancellationToken& token) {
    const auto executor = co_await asio::this_coro::executor;
    // Shared with the read handler, which can still run after this coroutine has returned, for
    // example when a write fails while a read is pending. The handler's own reference keeps the
    // buffer and flags alive until then.
    struct State {
        bool reading = false;
        bool read_done = false;
        error_code error;
        std::size_t size = 0;
        std::array<std::uint8_t, 1024> buffer{};
    };
    auto state = std::make_shared<State>();
    auto signal = std::make_shared<runtime::detail::EngineSignal>(executor);
    const auto registration = token.wake_on_cancel(runtime::Waker(signal, 1));
    midi::MidiStreamAssembler assembler;
    std::optional<Packet> block;
    std::minstd_rand random{std::random_device{}()};

    for (;;) {
        // At most one block is held outside the channel. It stays here over further rounds when
        // another event is picked first, so the order of blocks is kept. A poll that yields no
        // packet leaves it empty.
        if (!block) {
            if (auto polled = commands.poll(runtime::Waker(signal, 2)); polled && *polled) block = std::move(**polled);
        }
        // A new read starts only when none is running and the last result has been handled,
        // because both would use the same buffer.
        if (!state->reading && !state->read_done) {
            state->reading = true;
            stream.async_read_some(asio::buffer(state->buffer), [state, signal](error_code error, std::size_t size) {
                state->reading = false;
                state->read_done = true;
                state->error = error;
                state->size = size;
                signal->wake(1);
            });
        }
        const std::array<bool, 3> ready{token.is_cancelled(), block.has_value(), state->read_done};
        if (ready == std::array<bool, 3>{}) {
            co_await signal->wait();
            continue;
        }
        // Starts at a random event and steps on to the first ready one, so steady traffic in one
        // direction cannot starve the other. With only the block and the read ready, a start at 0
        // moves on to 1, while 1 and 2 are taken as they are. The scan ends because at least one
        // entry is true here.
        std::size_t event = random() % ready.size();
        while (!ready[event]) event = (event + 1) % ready.size();
        if (event == 0) co_return ServeEnd{ServeEnd::How::Cancelled, {}};
        if (event == 1) {
            // The buffer given to async_write does not own its bytes, so the block moves to a
            // local that lives until the write is done.
            Packet taken = std::move(*block);
            block.reset();
            const auto [error, written] = co_await asio::async_write(stream, asio::buffer(taken), as_result);
            if (error) co_return ServeEnd{ServeEnd::How::Failed, error.message()};
            if (written == 0 && !taken.empty()) co_return ServeEnd{ServeEnd::How::Failed, "write zero"};
            continue;
        }
        // Clearing the flag allows the next read, but that starts only on the next round. Nothing
        // below suspends, so the buffer cannot change while it is being parsed.
        state->read_done = false;
        if (state->error == asio::error::eof) co_return ServeEnd{ServeEnd::How::Closed, {}};
        if (state->error) co_return ServeEnd{ServeEnd::How::Failed, state->error.message()};
        if (state->size == 0) co_return ServeEnd{ServeEnd::How::Closed, {}};
        // Without MIDI transport the bytes are dropped, yet reading goes on, since that is how a
        // close by the console is noticed.
        if (midi_transport)
            assembler.feed(std::span<const std::uint8_t>(state->buffer.data(), state->size),
                           [&](std::span<const std::uint8_t> message) { forward_sq_midi(events, message); });
    }
}

asio::awaitable<void> run_sq_link(EnvironmentRef env, std::string device_id, std::string ip, PacketSender own,
                                  PacketReceiver commands, runtime::CancellationToken token, MainWindowSender events,
                                  bool midi_transport) {
    RegistryExit exit{*env->registry, device_id, own};
    const std::string target = socket_address_text(ip, env->settings.sq_port);
    // Limits the log to one warning per outage: three failed attempts in a row log once, and a
    // successful connection arms the warning again.
    bool warned = false;
    for (;;) {
        drop_queued_sq_commands(commands);
        if (token.is_cancelled()) co_return;
        auto connected = co_await connect_tcp(*env, target, env->settings.sq_connect_timeout, token);
        // Checked before the result, so that an attempt cut short by cancellation is not logged as
        // an unreachable console.
        if (token.is_cancelled()) co_return;
        if (!connected) {
            if (!warned) {
                warned = true;
                TLOG_WARN(log_target, "SQ: cannot reach {}, retrying until it appears", target);
            }
        } else {
            warned = false;
            TLOG_INFO(log_target, "SQ: connected to {}", target);
            // Discards what was queued while the connection attempt ran; the call at the top of
            // the loop covers the pause before it. Without both, old commands would reach the
            // console late.
            drop_queued_sq_commands(commands);
            tcp::socket stream = std::move(*connected);
            (void)set_keepalive_and_nodelay(stream);
            const ServeEnd end = co_await serve_sq_connection(stream, events, commands, midi_transport, token);
            // Closing also ends a read that is still pending. The overload with an error code does
            // not throw, so a failed close cannot end the link.
            error_code ignored;
            stream.close(ignored);
            if (end.how == ServeEnd::How::Cancelled) co_return;
            if (end.how == ServeEnd::How::Failed)
                TLOG_WARN(log_target, "SQ: connection to {} lost: {}", target, end.error);
            else
                TLOG_INFO(log_target, "SQ: {} closed the connection", target);
        }
        if (co_await sleep_until_or_cancelled(std::chrono::steady_clock::now() + env->settings.sq_retry_pause, token))
            co_return;
    }
}

}  // namespace

std::size_t drop_queued_sq_commands(PacketReceiver& commands) {
    std::size_t count = 0;
    while (commands.try_recv()) ++count;
    if (count > 0) TLOG_WARN(log_target, "SQ: {} command(s) dropped, mixer not connected", count);
    return count;
}

void forward_sq_midi(MainWindowSender& events, std::span<const std::uint8_t> message) {
    const auto kind = midi::classify_midi_message(message);
    if (!kind) return;
    // The event carries the instant at which the message is handled here, not a time sent by the
    // console.
    if (const auto* mmc = std::get_if<midi::incoming::Mmc>(&*kind))
        events.send(TransportCommandEvent{mmc->command, std::chrono::steady_clock::now()});
}

void start_sq_link(EnvironmentRef env, std::string device_id, std::string ip, bool midi_transport,
                   runtime::CancellationToken token, MainWindowSender events) {
    // Moves the captured arguments into the coroutine, so it must run once, before this function
    // returns.
    auto run = [&](EnvironmentRef environment, PacketSender own, PacketReceiver commands) {
        return run_sq_link(std::move(environment), std::move(device_id), std::move(ip), std::move(own),
                           std::move(commands), std::move(token), std::move(events), midi_transport);
    };
    start_connection_task(std::move(env), device_id, run);
}

}  // namespace tolvane::engine::playback::control
