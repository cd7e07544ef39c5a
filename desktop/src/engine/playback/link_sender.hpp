#pragma once
// The sender thread of an audio-link output session ("link-" + the peer id's first 8 hex
// digits): the session's audio clock, in the place a sound card's callback takes for a device.
// It receives what the peer sends, follows its ticks through the session's PaceState, renders the
// output's mix block by block with the 32-bit float mixer when the ticks call for it, keeps what
// it sent in a history ring, streams `Audio` datagrams, answers `ResendRequest`s from the
// history, forwards the peer's hole counts, carries the output's request state, and gathers the
// figures of the "Orrin Link 10 s" line. It closes the session when the peer refuses, closes,
// stops ticking, restarts its timeline, runs ahead of the line, goes on with a bad period, or is
// lost. A tick, a `Close` or a `Refuse` that makes no sense while the peer's own ticks keep
// coming, and a hole count above what the session sent, are dropped and counted instead: anyone
// on the network can forge them.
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
#include "engine/playback/audio_multiplex.hpp"
#include "engine/playback/ltc_stage.hpp"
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
    std::shared_ptr<LinkInfo> link_info;         // published on every accepted tick
    std::shared_ptr<LtcInputQueue> ltc_inputs;   // new decoder lists from the device manager
    std::uint8_t channels = 2;
    std::uint32_t sample_rate = 48000;
    std::uint16_t max_period = 256;
    std::uint32_t last_tick_sequence = 0;
    std::uint32_t last_tick_period = 0;
    std::uint8_t return_channels = 0;
    // Redundant copies of every datagram; none means "unless the peer is on this machine".
    std::optional<bool> copies;
};

// LTC in the audio the peer sends back: each datagram of return audio goes through the decoders
// of the timecode sources that read it, and a word anchors its source's clock. The decoder
// reports `next_frame`, the frame that begins as the word ends, at the sample that completed the
// word; that frame is anchored with the age of that sample: the samples after it in the datagram,
// plus the time the datagram waited since it arrived.
struct LtcCounts {
    std::uint32_t words = 0;
    std::uint32_t skips = 0;    // words that did not follow their source's last frame by one
    std::uint32_t resyncs = 0;  // breaks in the return audio's timeline
};

class ReturnLtc {
public:
    ReturnLtc(std::uint32_t sample_rate, std::uint8_t return_channels);
    // One datagram of this session's return audio, arrived at `arrival_ns` and handled at `now_ns`
    // (link clock). Datagrams of another width, longer than 4,096 frames, or arriving while no
    // source reads them, are passed over.
    void feed(LtcInputList& inputs, const orrinlink::Audio& audio, std::uint64_t arrival_ns, std::uint64_t now_ns,
              LtcCounts& counts);

private:
    std::uint32_t rate_;
    std::uint8_t channels_;
    std::optional<std::uint64_t> end_;  // one past the last datagram's frames
    std::vector<float> scratch_;
};

// Copies guard against loss on a real network; a peer on this machine gets each datagram once.
bool link_copies_wanted(const orrinlink::LinkAddress& peer) noexcept;

void link_sender_thread(LinkSenderArgs args, orrinlink::PaceState pace);

}  // namespace tolvane::engine::playback
