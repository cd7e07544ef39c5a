#pragma once
// The sender thread of an audio-link output session ("link-" + the peer id's first 8 hex
// digits): the session's audio clock, in the place a sound card's callback takes for a device.
// It receives what the peer sends, follows its ticks through the session's PaceState, renders the
// output's mix block by block with the 32-bit float mixer when the ticks call for it, keeps what
// it sent in a history ring, streams `Audio` datagrams, answers `ResendRequest`s from the
// history, forwards the peer's hole counts, carries the output's request state, and gathers the
// figures of the "Orrin Link 10 s" line. It closes the session when the peer refuses, closes,
// stops ticking, restarts its timeline, runs ahead of the line, sends a bad period, or is lost.
//
// Owns its endpoint (dropping it sends the peer `Close`); shares only atomics, two bounded
// queues and the request state's lock (only tried while running) with other threads.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/link/endpoint.hpp"
#include "engine/link/link_stats.hpp"
#include "engine/link/output_state.hpp"
#include "engine/playback/mixer_state.hpp"
#include "engine/playback/multiplex_command.hpp"
#include "orrinlink/pacing.hpp"
#include "runtime/worker_thread.hpp"

namespace tolvane::engine::playback {

struct LinkSenderArgs {
    // Threads that end with the session (statistics, control), joined as the thread ends; first,
    // so that they are joined after everything they wait on is released.
    std::vector<runtime::WorkerThread> companions;
    std::string device;  // "Orrin Link-<peer id>", the `peer` of every log line
    std::unique_ptr<link::LinkEndpoint> endpoint;
    std::shared_ptr<std::atomic<bool>> alive;  // the peer's registry flag
    std::shared_ptr<std::atomic<std::uint64_t>> render_head;
    std::shared_ptr<std::atomic<bool>> ended;  // set when the thread ends
    std::shared_ptr<std::atomic<std::uint64_t>> last_tick_ms;
    std::shared_ptr<std::atomic<std::uint64_t>> latency_ns;
    std::shared_ptr<std::atomic<std::uint64_t>> largest_block;
    std::shared_ptr<CommandQueue> commands;
    std::shared_ptr<PeakMeters> meters;
    std::shared_ptr<RetireQueue> retire;
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<link::LinkStats> stats;
    std::shared_ptr<link::LinkOutputState> request;
    std::uint8_t channels = 2;
    std::uint32_t sample_rate = 48000;
    std::uint16_t max_period = 256;
    std::uint32_t last_tick_sequence = 0;
    std::uint32_t last_tick_period = 0;
    std::uint8_t return_channels = 0;
    // Redundant copies of every datagram; none means "unless the peer is on this machine".
    std::optional<bool> copies;
};

// Copies guard against loss on a real network; a peer on this machine gets each datagram once.
bool link_copies_wanted(const orrinlink::LinkAddress& peer) noexcept;

void link_sender_thread(LinkSenderArgs args, orrinlink::PaceState pace);

}  // namespace tolvane::engine::playback
