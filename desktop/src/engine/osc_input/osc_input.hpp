#pragma once
// The OSC control input: one task on the engine executor that listens on a UDP port (0.0.0.0)
// and turns every OSC message into a playback command for the main window. Datagrams are
// accepted from anyone, but only whole: one that is not a well-formed OSC packet is dropped in
// full. The main window drops the commands while control devices are off. What one datagram,
// one sender address and the input as a whole may queue is bounded (below).
//
// Binding waits 600 ms (1 s while a bind failure is being retried); a busy port is reported once
// (WARN and an error notice) and tried again every second, and its opening announced with an
// info notice. A receive error drops the socket and binds again. The task ends when its token is
// cancelled. Datagrams the system drops at the socket (its receive buffer full under a flood: a
// console's GO among them) are read from the system's UDP table every second and told in a
// warning notice when they start, and an info notice when they have stopped.
//
// Brings in Asio: include it only from engine networking code.
#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "engine/events/main_window_event.hpp"
#include "runtime/cancellation.hpp"

namespace tolvane::engine::osc_input {

// Log target of the OSC control input.
inline constexpr std::string_view log_target = "Tolvane::engine::osc_input";

struct OscInputTimings {
    std::chrono::milliseconds first_bind_wait{600};
    std::chrono::milliseconds retry_wait{1000};
    // How often the datagrams the system dropped at the socket are read, and after how long
    // without new drops a flood of them counts as ended.
    std::chrono::milliseconds drops_period{1000};
    std::chrono::milliseconds drops_quiet{10000};
    // The bound port, 0 while not listening: how tests that bind port 0 find it.
    std::shared_ptr<std::atomic<std::uint16_t>> bound_port = std::make_shared<std::atomic<std::uint16_t>>(0);
};

boost::asio::awaitable<void> osc_input_task(std::uint16_t port, MainWindowSender events,
                                            runtime::CancellationToken token, OscInputTimings timings = {});

// What one datagram and one sender address may queue: a console sends a few commands a bundle
// and each is applied in well under a millisecond, so more than this is a flood, and dropping it
// keeps the main window's queue short for every other sender (the remote, other inputs, a later
// GO). The places are shared evenly among the addresses that have commands waiting, at most
// max_queued_commands_per_sender each, and max_quiet_commands of them are kept for addresses that
// flood nothing (queue_budget.hpp): however many addresses flood, a console's GO finds a place.
// A command for a cue number the show does not have, and a stop that stops nothing (a cue that is
// not playing, all cues while none is), never takes a place.
inline constexpr std::size_t max_commands_per_datagram = 16;
inline constexpr std::size_t max_queued_commands = 64;
inline constexpr std::size_t max_queued_commands_per_sender = 16;
inline constexpr std::size_t max_quiet_commands = 16;

// The input's queue budget with the bounds above.
QueueBudget osc_queue_budget();

// Turns one datagram from `sender` (its address), received at `now`, into commands and sends
// them, in order: none when the datagram is not a well-formed OSC packet, at most
// max_commands_per_datagram, none for a cue number the show does not have or a stop that stops
// nothing (cue_numbers.hpp), and only while `queued` has a place for each (the input's commands
// not yet taken by the main window, the sender's share of them). What is dropped is counted in
// rate-limited lines. Returns how many were sent.
std::size_t handle_osc_datagram(std::span<const std::uint8_t> datagram, std::string_view sender,
                                MainWindowSender& events, QueueBudget& queued,
                                std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace tolvane::engine::osc_input
