/*
 * Runs a network MIDI session as one coroutine that repeats a connect or listen run until its
 * token is cancelled. Both kinds of run bind a socket pair and then loop on a Waiter, which turns
 * cancellation, timer, queued command lists and datagrams into one event at a time. Datagrams are
 * decoded by the packet functions; replies and command lists go out with a direct send. The handle
 * shares the token, the connected flag and the Farewell slot with the task, so a run keeps the
 * latter two in step with its peer. A run returns an error text, or nothing when cancelled, and
 * the outer loop cleans up, reports and tries again.
 */
#include "rtpmidi/session.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <optional>
#include <random>

#include <fmt/format.h>

#include "core/debug_quote.hpp"
#include "core/log.hpp"
#include "core/log_limit.hpp"
#include "runtime/engine.hpp"

namespace rtpmidi {

namespace {

using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;
using CommandReceiver = runtime::mpsc::Receiver<Bytes>;

std::uint32_t random_u32() {
    thread_local std::mt19937 random{std::random_device{}()};
    return static_cast<std::uint32_t>(random());
}

// Compares addresses without ports, because a peer sends from two ports, one for control and one
// for data.
bool same_ip(const udp::endpoint& a, const udp::endpoint& b) { return a.address() == b.address(); }

// One socket's receive, kept alive by the completion handler while an operation is pending.
struct Inbox {
    explicit Inbox(std::size_t l) : buffer(l + 1), limit(l) {}
    std::vector<std::uint8_t> buffer;
    std::size_t limit;
    // `pending` means a receive is in flight, `ready` that a result waits to be taken. The buffer
    // belongs to the inbox's current datagram while either is set, so no new receive starts then.
    bool pending = false, ready = false;
    error_code error;
    std::size_t size = 0;
    udp::endpoint sender;
};

// The order must match the `ready` array in `Waiter::next`, which casts an index of that array to
// this type.
enum class Event { Cancelled, Tick, Command, Control, Data };

// The wait of a session's loops: cancellation, one timer, the channel of command lists and a
// datagram on up to two sockets. Each call handles one event; the check starts at a random
// source so none starves another. An event not taken stays pending. Runs on the session's strand.
class Waiter {
public:
    Waiter(const asio::any_io_executor& executor, runtime::CancellationToken token)
        : state_(std::make_shared<State>()),
          signal_(std::make_shared<runtime::detail::EngineSignal>(executor)),
          token_(std::move(token)),
          registration_(token_.wake_on_cancel(runtime::Waker(signal_, 1))),
          timer_(executor),
          random_(random_u32()) {}
    // The channel outlives this object, so the waker left there by `poll` is withdrawn. Handlers
    // still in flight hold the state and signal through shared pointers and do not touch the
    // Waiter itself.
    ~Waiter() {
        timer_.cancel();
        if (commands_) commands_->withdraw(runtime::Waker(signal_, 2));
    }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // Ticks at `first`, then every `period` (missed ticks skipped).
    void start_timer(Clock::time_point first, Clock::duration period) {
        timer_on_ = true;
        next_tick_ = first;
        period_ = period;
        state_->tick = false;
        // The handler of a cancelled wait clears `timer_armed` and wakes the loop, which then arms
        // the timer for the new time.
        timer_.cancel();
    }

    // The next event; for Control and Data, `outcome()` and `datagram()` describe it, for
    // Command, `command` holds the list.
    asio::awaitable<Event> next(udp::socket* control, udp::socket* data, CommandReceiver* commands, Bytes& command) {
        for (;;) {
            // One wait at a time, and none while a tick is still untaken.
            if (timer_on_ && !state_->tick && !state_->timer_armed) {
                timer_.expires_at(next_tick_);
                state_->timer_armed = true;
                timer_.async_wait([state = state_, signal = signal_](error_code error) {
                    state->timer_armed = false;
                    if (!error) state->tick = true;
                    // Wakes the loop after an aborted wait too, since the timer may have to be
                    // armed again.
                    signal->wake(1);
                });
            }
            if (control) arm(*control, state_->control);
            if (data) arm(*data, state_->data);
            // A list taken from the channel is parked in `pending_command_` until its turn comes.
            // No further one is polled before that, which keeps the lists in order.
            if (commands && !commands_closed_ && !pending_command_) {
                commands_ = commands;
                // An empty outer optional means nothing is queued yet and the waker is left with
                // the channel; an empty inner one means the channel is closed.
                if (auto polled = commands->poll(runtime::Waker(signal_, 2))) {
                    if (*polled) pending_command_ = std::move(**polled);
                    else commands_closed_ = true;
                }
            }
            // Each source is looked at again on every pass, so a wake-up without a usable result
            // just leads back to the wait.
            const std::array<bool, 5> ready{token_.is_cancelled(), state_->tick, pending_command_.has_value(),
                                            control && state_->control.ready, data && state_->data.ready};
            if (ready == std::array<bool, 5>{}) {
                co_await signal_->wait();
                continue;
            }
            // Takes the first ready source from a random start, going round. With Tick (1) and
            // Command (2) ready and a start of 3, the search goes 3, 4, 0, 1 and returns Tick.
            std::size_t event = random_() % ready.size();
            while (!ready[event]) event = (event + 1) % ready.size();
            switch (static_cast<Event>(event)) {
                case Event::Cancelled: co_return Event::Cancelled;
                case Event::Tick: {
                    state_->tick = false;
                    const auto now = Clock::now();
                    while (next_tick_ <= now) next_tick_ += period_;
                    co_return Event::Tick;
                }
                case Event::Command:
                    // Moved into the caller's buffer; clearing the parked list lets the next call
                    // poll the channel again.
                    command = std::move(*pending_command_);
                    pending_command_.reset();
                    co_return Event::Command;
                case Event::Control: take(state_->control); co_return Event::Control;
                case Event::Data: take(state_->data); co_return Event::Data;
            }
        }
    }

    const RecvOutcome& outcome() const { return outcome_; }
    std::span<const std::uint8_t> datagram() const { return datagram_; }

private:
    // Held by shared pointer because the receive and timer handlers write here and can run after
    // the Waiter is gone.
    struct State {
        Inbox control{control_buffer_size}, data{data_buffer_size};
        bool tick = false, timer_armed = false;
    };

    void arm(udp::socket& socket, Inbox& inbox) {
        // Also skips an inbox whose datagram has not been taken, since a new receive would
        // overwrite it.
        if (inbox.pending || inbox.ready) return;
        inbox.pending = true;
        // The handler's reference to `inbox` points into `*state_`, which the captured shared
        // pointer keeps alive together with the buffer and sender.
        socket.async_receive_from(asio::buffer(inbox.buffer), inbox.sender,
                                  [state = state_, signal = signal_, &inbox](error_code error, std::size_t size) {
                                      inbox.pending = false;
                                      // Cancelled by an earlier exchange on the same socket: nothing arrived.
                                      if (error == asio::error::operation_aborted) return;
                                      inbox.ready = true;
                                      inbox.error = error;
                                      inbox.size = size;
                                      signal->wake(1);
                                  });
    }
    void take(Inbox& inbox) {
        inbox.ready = false;
        outcome_ = classify_recv_result(inbox.error, inbox.size, inbox.sender, inbox.limit);
        // A view into the inbox buffer, valid until a later `next` call starts another receive on
        // that socket. The size is cut to the limit for oversized datagrams, which `outcome_`
        // reports as Skip.
        datagram_ = std::span<const std::uint8_t>(inbox.buffer).first(std::min(inbox.size, inbox.limit));
    }

    std::shared_ptr<State> state_;
    std::shared_ptr<runtime::detail::EngineSignal> signal_;
    runtime::CancellationToken token_;
    // Must stay behind `signal_` and `token_`: members are initialised in declaration order, and
    // this one is built from both.
    runtime::WakerRegistration registration_;
    asio::steady_timer timer_;
    bool timer_on_ = false;
    Clock::time_point next_tick_{};
    Clock::duration period_{};
    CommandReceiver* commands_ = nullptr;
    // Once set, the channel is not polled again and the loops go on without commands.
    bool commands_closed_ = false;
    std::optional<Bytes> pending_command_;
    std::minstd_rand random_;
    RecvOutcome outcome_ = recv::Skip{};
    std::span<const std::uint8_t> datagram_;
};

// What the session task shares with its handle.
struct SessionShared {
    runtime::CancellationToken token;
    std::shared_ptr<std::atomic<bool>> connected;
    std::shared_ptr<FarewellSlot> farewell;
};

// A synchronous send for session packets and clock packets alike; failures come back as a value,
// so callers choose between ending the run and ignoring them.
template <class Packet>
error_code send(udp::socket& socket, const Packet& packet, const udp::endpoint& to) {
    error_code error;
    socket.send_to(asio::buffer(packet), to, 0, error);
    return error;
}

// True when the token was cancelled before `wait` ran out.
asio::awaitable<bool> pause_or_cancelled(std::chrono::milliseconds wait, const runtime::CancellationToken& token) {
    Waiter waiter(co_await asio::this_coro::executor, token);
    // Just the first tick matters here; the 24-hour period is a filler.
    waiter.start_timer(Clock::now() + wait, std::chrono::hours(24));
    Bytes unused;
    co_return co_await waiter.next(nullptr, nullptr, nullptr, unused) == Event::Cancelled;
}

// A peer is accepted in two steps. An IN on the control port fills everything but `data`; an IN on
// the data port sets `data`, and only then does the session count as connected.
struct AcceptedPeer {
    std::string name;
    udp::endpoint control;
    std::optional<udp::endpoint> data;
    std::uint32_t token = 0;
    // "Name (10.0.0.2)": ports are never compared, so the address alone names the peer.
    std::string text() const { return fmt::format("{} ({})", name, control.address().to_string()); }
};

using RunResult = std::optional<std::string>;  // the error text; none when cancelled

// What a failed invitation ends the run with. A plain function: g++ 12 mishandles class-type
// temporaries of a conditional inside coroutines.
RunResult invitation_failure(const std::string& error) {
    // "cancelled" is the exact text `invite_peer` returns for a cancelled token; the two must stay
    // the same, or a cancellation would be taken for an error.
    return error == "cancelled" ? RunResult{} : RunResult{error};
}

// Keeps one socket pair bound while peers come and go. A BY from the peer only clears `peer` and
// the run goes on waiting; it ends on cancellation, a failed bind, or a receive or send error.
asio::awaitable<RunResult> run_listen(const SessionSettings& settings, std::uint16_t port, CommandReceiver& commands,
                                      const SessionShared& shared) {
    const auto executor = co_await asio::this_coro::executor;
    auto bound = bind_port_pair(executor, port, settings.binder);
    if (!bound) co_return std::move(bound.error());
    auto& endpoint = *bound;
    auto& stream = endpoint.stream;
    const std::string waiting = fmt::format("Waiting for invitation on port {}", port);
    settings.on_status(false, waiting);

    std::optional<AcceptedPeer> peer;
    std::uint8_t rounds_left = 0;
    // Updated by datagrams from the peer's address on the data port only. Both the silent status
    // and the takeover rule are measured from it.
    auto last_heard = Clock::now();
    Waiter waiter(executor, shared.token);
    waiter.start_timer(Clock::now(), settings.status_period);
    // Withdraws the Farewell as well, so that quitting later sends no BY to a peer that has
    // already left.
    const auto forget_peer = [&] {
        peer.reset();
        set_farewell(*shared.farewell, std::nullopt);
        shared.connected->store(false);
        settings.on_status(false, waiting);
    };

    for (Bytes command;;) {
        const auto event = co_await waiter.next(endpoint.control.get(), &endpoint.data, &commands, command);
        const auto now = Clock::now();
        switch (event) {
            case Event::Cancelled:
                // The result is ignored because the run ends either way.
                if (peer) (void)send(*endpoint.control, encode_session_packet("BY", peer->token, stream.ssrc), peer->control);
                co_return std::nullopt;
            case Event::Tick:
                if (peer && peer->data) {
                    // Silence changes the status alone: the peer keeps the session and still gets
                    // command lists until it leaves or another inviter takes over.
                    if (now - last_heard > settings.silent_after) settings.on_status(false, fmt::format("{} silent", peer->name));
                    else settings.on_status(true, fmt::format("Connected to {}", peer->text()));
                }
                break;
            case Event::Command:
                // Without a connected peer the list is taken from the queue and dropped, so old
                // MIDI does not pile up and reach the next peer in a burst.
                if (peer && peer->data) {
                    if (auto error = send(endpoint.data, encode_midi_packet(stream, command), *peer->data))
                        co_return error.message();
                }
                break;
            case Event::Control: {
                const auto& outcome = waiter.outcome();
                if (const auto* failed = std::get_if<recv::Failed>(&outcome)) co_return failed->text;
                const auto* got = std::get_if<recv::Datagram>(&outcome);
                // A skipped datagram concerns no one; the next call receives again.
                if (!got) break;
                const auto packet = decode_control_packet(waiter.datagram());
                if (const auto* in = std::get_if<control::Invitation>(&packet)) {
                    // The session is free if there is no peer, if the same address invites again,
                    // or if the peer has not reached the data port. Otherwise the peer must have
                    // been quiet: with the default 30 s, a stranger gets a NO after 29 s and an OK
                    // after 30 s.
                    const bool accept = !peer || same_ip(got->sender, peer->control) || !peer->data ||
                                        now - last_heard >= settings.takeover_after;
                    if (!accept) {
                        if (auto error = send(*endpoint.control, encode_session_packet("NO", in->token, stream.ssrc),
                                              got->sender))
                            co_return error.message();
                        TLOG_INFO_LIMITED(log_target, "midi: invitation from {} ({}) declined, session in use",
                                          core::log_excerpt(in->name), endpoint_text(got->sender));
                        break;
                    }
                    // The goodbye is known before the peer can know of the session: a desk that
                    // closes right after the acceptance still ends it.
                    set_farewell(*shared.farewell,
                                 Farewell{got->sender, endpoint.control, encode_session_packet("BY", in->token, stream.ssrc)});
                    if (auto error = send(*endpoint.control,
                                          encode_session_packet("OK", in->token, stream.ssrc, settings.name), got->sender))
                        co_return error.message();
                    TLOG_INFO_LIMITED(log_target, "midi: invitation from {} ({})", core::log_excerpt(in->name),
                                      endpoint_text(got->sender));
                    // Built beside the old peer, as the takeover callback needs the text of both
                    // before `peer` is replaced.
                    AcceptedPeer taker{in->name, got->sender, std::nullopt, in->token};
                    // A peer that only got as far as the control port never held the session.
                    if (peer && peer->data && !same_ip(got->sender, peer->control))
                        settings.on_takeover(taker.text(), peer->text());
                    peer = std::move(taker);
                    // Also applies when the present peer invites again: it has to repeat the step
                    // on the data port.
                    shared.connected->store(false);
                } else if (std::holds_alternative<control::EndSession>(packet) && peer &&
                           same_ip(got->sender, peer->control)) {
                    forget_peer();
                }
                break;
            }
            case Event::Data: {
                const auto& outcome = waiter.outcome();
                if (const auto* failed = std::get_if<recv::Failed>(&outcome)) co_return failed->text;
                const auto* got = std::get_if<recv::Datagram>(&outcome);
                // Datagrams that arrive before an invitation on the control port, or from another
                // address, are ignored.
                if (!got || !peer || !same_ip(got->sender, peer->control)) break;
                last_heard = now;
                const auto packet = decode_control_packet(waiter.datagram());
                if (const auto* ck = std::get_if<control::ClockSync>(&packet)) {
                    for (const auto& reply : clock_sync_replies(stream.ssrc, session_clock_ticks(stream.start), ck->count,
                                                                ck->timestamps[0], ck->timestamps[1], rounds_left))
                        if (auto error = send(endpoint.data, reply, got->sender)) co_return error.message();
                    // The peer's CK 0 refreshes the status at once, so a "silent" text does not
                    // stay until the next tick.
                    if (ck->count == 0 && shared.connected->load())
                        settings.on_status(true, fmt::format("Connected to {}", peer->text()));
                } else if (std::holds_alternative<control::NotAppleMidi>(packet)) {
                    // MIDI from a peer that has not yet sent its IN on the data port is dropped.
                    if (peer->data) decode_midi_packet(stream, settings.on_message, waiter.datagram());
                } else if (std::holds_alternative<control::EndSession>(packet)) {
                    forget_peer();
                } else if (const auto* in = std::get_if<control::Invitation>(&packet)) {
                    if (auto error = send(endpoint.data, encode_session_packet("OK", in->token, stream.ssrc, settings.name),
                                          got->sender))
                        co_return error.message();
                    // Taken from the datagram, port included, so MIDI goes to the port the peer
                    // really sends from and not to an assumed control port + 1.
                    peer->data = got->sender;
                    shared.connected->store(true);
                    settings.on_status(true, fmt::format("Connected to {}", peer->text()));
                    // The CK 0 sent below opens the first exchange, and each CK 1 that comes back
                    // opens another until five more are used up: six in a row.
                    rounds_left = 5;
                    if (auto error = send(endpoint.data,
                                          encode_clock_packet(stream.ssrc, 0, session_clock_ticks(stream.start), 0, 0),
                                          got->sender))
                        co_return error.message();
                }
                break;
            }
        }
    }
}

// The peer's first IPv4 address.
asio::awaitable<core::expected<asio::ip::address_v4, std::string>> resolve_v4(const std::string& host, std::uint16_t port) {
    error_code error;
    // A literal address needs no look-up. An IPv6 literal is refused here because the session's
    // sockets are IPv4.
    const auto literal = asio::ip::make_address(host, error);
    if (!error) {
        if (literal.is_v4()) co_return literal.to_v4();
        co_return core::unexpected(fmt::format("{}: no IPv4 address", host));
    }
    // Asio's resolver runs the system's look-up on a thread of its own, off the engine's threads.
    udp::resolver resolver(co_await asio::this_coro::executor);
    // `as_tuple` returns the error as a value, so a failed look-up becomes a text and not an
    // exception.
    const auto [resolve_error, results] =
        co_await resolver.async_resolve(host, std::to_string(port), asio::as_tuple(asio::use_awaitable));
    if (resolve_error) co_return core::unexpected(fmt::format("{}: {}", host, resolve_error.message()));
    for (const auto& entry : results)
        if (entry.endpoint().address().is_v4()) co_return entry.endpoint().address().to_v4();
    co_return core::unexpected(fmt::format("{}: no IPv4 address", host));
}

// Resolves the host, binds a local pair, invites the peer on its control port and then on its data
// port, and serves the session until it ends. Each return with a text leads to a new attempt that
// starts again from the look-up, so a changed address is picked up.
asio::awaitable<RunResult> run_connect(const SessionSettings& settings, const ConnectMode& mode, CommandReceiver& commands,
                                       const SessionShared& shared) {
    const auto executor = co_await asio::this_coro::executor;
    settings.on_status(false, fmt::format("Inviting {}:{}", mode.host, mode.port));
    const auto address = co_await resolve_v4(mode.host, mode.port);
    if (!address) co_return address.error();
    const udp::endpoint control_address(*address, mode.port);
    const udp::endpoint data_address(*address, mode.port == 65535 ? 65535 : mode.port + 1);
    // Any free local pair will do, as the configured port is the peer's.
    auto bound = bind_port_pair(executor, 0, settings.binder);
    if (!bound) co_return std::move(bound.error());
    auto& endpoint = *bound;
    auto& stream = endpoint.stream;
    // One token serves both invitations and the BY, which is how the peer can tie them to the same
    // session.
    const std::uint32_t token = random_u32();
    const auto bye = encode_session_packet("BY", token, stream.ssrc);

    if (settings.bye_before_invite) {
        (void)send(*endpoint.control, bye, control_address);
        (void)send(endpoint.data, bye, data_address);
        // Leaves 50 ms between the BY and the first IN. A cancellation during the pause ends the
        // run before any invitation.
        if (co_await pause_or_cancelled(std::chrono::milliseconds(50), shared.token)) co_return std::nullopt;
    }
    auto peer_name = co_await invite_peer(*endpoint.control, control_address, token, stream.ssrc, settings.name,
                                          settings.invitation_wait, shared.token);
    if (!peer_name) co_return invitation_failure(peer_name.error());
    // Starts only after the control port has accepted, and uses the data socket, so the peer sees
    // the port that MIDI will come from.
    auto data_answer = co_await invite_peer(endpoint.data, data_address, token, stream.ssrc, settings.name,
                                            settings.invitation_wait, shared.token);
    if (!data_answer) co_return invitation_failure(data_answer.error());

    shared.connected->store(true);
    settings.on_status(true, fmt::format("Connected to {} ({})", *peer_name, mode.host));
    set_farewell(*shared.farewell, Farewell{control_address, endpoint.control, bye});
    Waiter waiter(executor, shared.token);
    // The first tick is due at once and sends a CK 0; the answers chain five more exchanges. After
    // that `rounds_left` stays 0 and each tick opens a single exchange.
    waiter.start_timer(Clock::now(), settings.clock_sync_interval);
    std::uint8_t rounds_left = 5;
    // Starts at the moment of connection, so a peer that sends nothing at all still gets the full
    // timeout.
    auto last_heard = Clock::now();

    for (Bytes command;;) {
        const auto event = co_await waiter.next(endpoint.control.get(), &endpoint.data, &commands, command);
        switch (event) {
            case Event::Cancelled: (void)send(*endpoint.control, bye, control_address); co_return std::nullopt;
            case Event::Tick:
                // Checked on ticks alone, so the end can come later than the timeout. With the
                // defaults and a peer last heard at 2 s, the tick at 15 s sees 13 s of quiet and
                // the one at 20 s sees 18 s and ends the run.
                if (Clock::now() - last_heard > settings.peer_timeout) {
                    (void)send(*endpoint.control, bye, control_address);
                    co_return fmt::format("{} stopped answering", *peer_name);
                }
                if (auto error = send(endpoint.data,
                                      encode_clock_packet(stream.ssrc, 0, session_clock_ticks(stream.start), 0, 0),
                                      data_address))
                    co_return error.message();
                break;
            case Event::Command:
                if (auto error = send(endpoint.data, encode_midi_packet(stream, command), data_address))
                    co_return error.message();
                break;
            case Event::Data: {
                const auto& outcome = waiter.outcome();
                if (const auto* failed = std::get_if<recv::Failed>(&outcome)) co_return failed->text;
                const auto* got = std::get_if<recv::Datagram>(&outcome);
                if (!got || got->sender.address() != control_address.address()) break;
                // Any datagram from the peer's address counts as a sign of life, even one that is
                // not recognised.
                last_heard = Clock::now();
                const auto packet = decode_control_packet(waiter.datagram());
                if (std::holds_alternative<control::EndSession>(packet))
                    co_return fmt::format("{} ended the session", *peer_name);
                if (const auto* ck = std::get_if<control::ClockSync>(&packet)) {
                    for (const auto& reply : clock_sync_replies(stream.ssrc, session_clock_ticks(stream.start), ck->count,
                                                                ck->timestamps[0], ck->timestamps[1], rounds_left))
                        if (auto error = send(endpoint.data, reply, data_address)) co_return error.message();
                } else if (std::holds_alternative<control::NotAppleMidi>(packet)) {
                    decode_midi_packet(stream, settings.on_message, waiter.datagram());
                }
                break;
            }
            case Event::Control: {
                const auto& outcome = waiter.outcome();
                if (const auto* failed = std::get_if<recv::Failed>(&outcome)) co_return failed->text;
                const auto* got = std::get_if<recv::Datagram>(&outcome);
                if (!got || got->sender.address() != control_address.address()) break;
                // BY is the one packet acted on here. Traffic on the control port does not renew
                // `last_heard`.
                if (std::holds_alternative<control::EndSession>(decode_control_packet(waiter.datagram())))
                    co_return fmt::format("{} ended the session", *peer_name);
                break;
            }
        }
    }
}

// Takes its arguments by value because the coroutine outlives the call that starts it. The
// receiver stays here across runs, so the handle's sender remains usable after a reconnect.
asio::awaitable<void> run_network_midi_session(SessionSettings settings, SessionMode mode, CommandReceiver commands,
                                               SessionShared shared) {
    for (;;) {
        RunResult result;
        if (const auto* connect = std::get_if<ConnectMode>(&mode))
            result = co_await run_connect(settings, *connect, commands, shared);
        else
            result = co_await run_listen(settings, std::get<ListenMode>(mode).port, commands, shared);
        // Done after every run, however it ended, so the handle does not show a dead session as
        // connected.
        shared.connected->store(false);
        // The record shares the control socket and would keep it open. In listen mode the next run
        // binds the same port again, which needs that socket closed.
        set_farewell(*shared.farewell, std::nullopt);
        // Checked before the report, so a cancelled session gives no error status.
        if (shared.token.is_cancelled()) co_return;
        if (result) settings.on_status(false, std::move(*result));
        // Throws away lists queued before this point, which would otherwise reach the peer late,
        // after the next connection.
        while (commands.try_recv()) {
        }
        if (co_await pause_or_cancelled(settings.retry_delay, shared.token)) co_return;
    }
}

}  // namespace

std::string endpoint_text(const udp::endpoint& endpoint) {
    return fmt::format("{}:{}", endpoint.address().to_string(), endpoint.port());
}

asio::awaitable<core::expected<std::string, std::string>> invite_peer(udp::socket& socket, const udp::endpoint& peer,
                                                                     std::uint32_t token, std::uint32_t ssrc,
                                                                     std::string_view name,
                                                                     std::chrono::milliseconds wait,
                                                                     runtime::CancellationToken cancel) {
    // A receive still pending when the exchange ends would take the session's next datagram.
    struct CancelPending {
        udp::socket& socket;
        ~CancelPending() {
            error_code ignored;
            // Runs after the Waiter below is destroyed, as locals go in reverse order. The aborted
            // handler still holds the inbox that the receive writes to, and returns without
            // marking it ready.
            socket.cancel(ignored);
        }
    } cancel_pending{socket};
    const auto invitation = encode_session_packet("IN", token, ssrc, name);
    Waiter waiter(co_await asio::this_coro::executor, cancel);
    Bytes unused;
    // Five INs with the default wait of 1000 ms give up after about 5 s. The one Waiter is kept
    // for all attempts, so an answer that arrives between two of them is not lost.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (auto error = send(socket, invitation, peer)) co_return core::unexpected(error.message());
        waiter.start_timer(Clock::now() + wait, std::chrono::hours(24));
        // Datagrams that are not the answer leave the timer running, so stray traffic cannot
        // stretch an attempt.
        for (bool waiting = true; waiting;) {
            switch (co_await waiter.next(&socket, nullptr, nullptr, unused)) {
                case Event::Cancelled: co_return core::unexpected(std::string("cancelled"));
                case Event::Tick: waiting = false; break;
                // With one socket passed as the control source and no channel, only Control gets
                // here, even when the caller handed in its data socket.
                default: {
                    const auto& outcome = waiter.outcome();
                    if (const auto* failed = std::get_if<recv::Failed>(&outcome))
                        co_return core::unexpected(failed->text);
                    const auto* got = std::get_if<recv::Datagram>(&outcome);
                    // A refusal reported by the system is a Skip as well: a peer that is not
                    // listening yet gets the next IN when the wait runs out.
                    if (!got || !same_ip(got->sender, peer)) break;
                    const auto packet = decode_control_packet(waiter.datagram());
                    // The token must match, so a late answer to an earlier run's invitation is not
                    // taken for this one.
                    if (const auto* ok = std::get_if<control::InvitationAccepted>(&packet); ok && ok->token == token)
                        co_return ok->name;
                    if (const auto* no = std::get_if<control::InvitationRejected>(&packet); no && no->token == token)
                        co_return core::unexpected(fmt::format("{} declined the invitation", endpoint_text(peer)));
                    break;
                }
            }
        }
    }
    co_return core::unexpected(fmt::format("No answer from {}", endpoint_text(peer)));
}

NetworkSessionHandle spawn_network_midi_session(const asio::any_io_executor& executor, SessionSettings settings,
                                                SessionMode mode) {
    auto [tx, rx] = runtime::mpsc::unbounded_channel<Bytes>();
    NetworkSessionHandle handle;
    handle.sender = std::move(tx);
    // The flag and the slot are shared by pointer: what the task stores there shows in every copy
    // of the handle.
    SessionShared shared{handle.token, handle.connected, handle.farewell};
    // The coroutine owns the settings, mode, receiver and shared state from here on. Running on
    // one strand is what lets the Waiter, its handlers and the stream do without locks.
    runtime::spawn_on_strand(
        executor, run_network_midi_session(std::move(settings), std::move(mode), std::move(rx), std::move(shared)),
        asio::detached);
    return handle;
}

}  // namespace rtpmidi
