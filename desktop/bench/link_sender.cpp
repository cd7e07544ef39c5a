// One wake of the audio link's sender: four 256-frame blocks of a 2-channel 48 kHz output with two
// playing stereo tracks, each rendered with the mixer, kept in the history and cut into Audio
// datagrams (170 + 86 frames). Into memory (the sender's own cost) and through a real endpoint to
// a loopback socket (with the kernel's send path; reported, not a target).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/link/endpoint.hpp"
#include "engine/playback/mixer.hpp"
#include "engine/playback/track_start.hpp"
#include "orrinlink/history.hpp"

namespace tolvane::engine::playback::bench_link_sender {
namespace {

constexpr std::uint64_t frames = 256;
constexpr std::uint32_t rate = 48000;

struct NullSink final : orrinlink::DatagramSink {
    std::uint64_t bytes = 0;
    bool send(std::span<const std::uint8_t> datagram) override {
        bytes += datagram.size();
        return true;
    }
};

void wake(benchmark::State& bench, orrinlink::DatagramSink& sink) {
    std::atomic<std::uint64_t> head{0};
    CommandQueue commands(command_queue_capacity);
    RetireQueue retire(retire_queue_capacity);
    PeakMeters meters(2);
    std::atomic<std::uint64_t> latency{0};
    MixerState state = new_mixer_state(1024, 2, std::make_shared<std::atomic<std::uint64_t>>(0));
    std::vector<std::shared_ptr<SampleRing>> rings;
    for (std::uint64_t t = 0; t < 2; ++t) {
        PreparedTrack prepared;
        prepared.track_state = std::make_shared<TrackState>();
        prepared.track_state->id = t + 1;
        prepared.track_state->output_id = "out";
        prepared.track_state->position.store(1024);
        prepared.track_state->volume.store(0.8);
        prepared.track_state->envelope.store(std::make_shared<const Envelope>());
        prepared.track_state->eq.store(std::make_shared<const Equalizer>(Equalizer{false, {}}));
        prepared.ring = std::make_shared<SampleRing>(8192);
        for (std::uint64_t i = 0; i < 8192; ++i)
            prepared.ring->samples[i] = 0.1f * std::sin(static_cast<float>(i * (t + 3)) * 0.01f);
        prepared.ring->written.store(std::uint64_t{1} << 62);  // its content repeats: plenty to read
        prepared.channel_count = 2;
        prepared.current_volume = 0.8;
        rings.push_back(prepared.ring);
        MultiplexCommand command = AddTrack{new_track_player(prepared, rate)};
        commands.try_push(std::move(command));
    }
    orrinlink::HistoryRing history(2, rate, 1, false);
    std::vector<float> block(frames * 2);
    std::uint64_t line = 0;
    for (auto _ : bench) {
        for (int b = 0; b < 4; ++b) {
            std::fill(block.begin(), block.end(), 0.0f);
            render_block_f32(block, head, state, 2, rate, commands, meters, latency, retire);
            history.store(line, block);
            orrinlink::SendCounts counts;
            history.send_rendered(sink, line, block, 0, counts);
            line += frames;
        }
        benchmark::DoNotOptimize(block.data());
    }
}

void BM_LinkSenderWakeIntoMemory(benchmark::State& bench) {
    NullSink sink;
    wake(bench, sink);
}
BENCHMARK(BM_LinkSenderWakeIntoMemory);

void BM_LinkSenderWakeToLoopback(benchmark::State& bench) {
    auto receiver = orrinlink::open_link_socket(0);
    auto socket = orrinlink::open_link_socket(0);
    if (!receiver || !socket) {
        bench.SkipWithError("no socket");
        return;
    }
    link::LinkEndpoint endpoint(orrinlink::LinkAddress::loopback_v4(*receiver->local_port()), std::move(*socket), 1);
    wake(bench, endpoint);
}
BENCHMARK(BM_LinkSenderWakeToLoopback);

}  // namespace
}  // namespace tolvane::engine::playback::bench_link_sender
