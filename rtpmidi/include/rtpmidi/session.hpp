#pragma once
// One network MIDI session: links a MIDI device of kind Network with one peer over AppleMIDI and
// RTP-MIDI. With a host it invites that host (`ConnectMode`); without one it waits for
// invitations on its port (`ListenMode`). It hands received MIDI to its message callback, sends
// every queued command list as one data packet, answers and opens clock-synchronisation
// exchanges, and reports (connected, text) through its status callback. After a failure it shows
// the reason, pauses and starts over, until its token is cancelled. In listen mode a peer is named
// "{session name} ({IP address})": a stranger may give any session name, the address tells them
// apart.
//
// The task runs on a strand of the engine executor; callbacks are called on it, one at a time.
// It never takes the registry lock; the Farewell slot only for a swap.
//
// Brings in Asio: include it only from network code.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <variant>

#include "rtpmidi/endpoint.hpp"

namespace rtpmidi {

struct SessionSettings {
    std::string name = "Tolvane";  // the local session name in IN and OK
    std::chrono::milliseconds clock_sync_interval{5000};
    std::chrono::milliseconds peer_timeout{15000};
    std::chrono::milliseconds invitation_wait{1000};
    std::chrono::milliseconds retry_delay{1000};
    bool bye_before_invite = false;
    MessageCallback on_message = [](std::span<const std::uint8_t>) {};
    std::function<void(bool connected, std::string text)> on_status = [](bool, std::string) {};
    // Listen mode: another address's invitation was accepted while a connected peer held the
    // session (it had fallen quiet for `takeover_after`). Both named; the one that lost it gets no
    // BY, as peers expect. Called before the new peer's data port connects it.
    std::function<void(std::string taker, std::string loser)> on_takeover = [](std::string, std::string) {};
    // Listen mode: how often the status is reported, after how long without data another inviter
    // may take over, and after how long the peer counts as silent.
    std::chrono::milliseconds status_period{5000};
    std::chrono::milliseconds takeover_after{30000};
    std::chrono::milliseconds silent_after{60000};
    PortBinder binder = bind_udp_v4;
};

struct ConnectMode {
    std::string host;  // trimmed, never empty
    std::uint16_t port = 5004;
};
struct ListenMode {
    std::uint16_t port = 5008;
};
using SessionMode = std::variant<ConnectMode, ListenMode>;

// Starts the session task on a strand of `executor` and returns its handle.
NetworkSessionHandle spawn_network_midi_session(const asio::any_io_executor& executor, SessionSettings settings,
                                                SessionMode mode);

// One invitation exchange on `socket`: up to five INs, each waiting `wait` for an OK or NO with
// `token` from the peer's IP address. The peer's session name, or "cancelled", "No answer from
// {}", "{} declined the invitation" or the system's text.
asio::awaitable<core::expected<std::string, std::string>> invite_peer(udp::socket& socket, const udp::endpoint& peer,
                                                                     std::uint32_t token, std::uint32_t ssrc,
                                                                     std::string_view name,
                                                                     std::chrono::milliseconds wait,
                                                                     runtime::CancellationToken cancel);

// "127.0.0.1:5004".
std::string endpoint_text(const udp::endpoint& endpoint);

}  // namespace rtpmidi
