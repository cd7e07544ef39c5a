// One device's mixer cycle: 256-frame blocks at 48 kHz with 8, 64 and 256 playing stereo tracks,
// each in a running fade-in with a gain, without and with a 4-band EQ on every track. The
// counter ns_per_track_frame is the time of one block divided by tracks x frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/playback/mixer.hpp"
#include "engine/playback/track_start.hpp"

namespace tolvane::engine::playback {
namespace {

constexpr std::uint64_t frames = 256;
constexpr std::uint32_t rate = 48000;

Equalizer four_bands() {
    Equalizer eq;
    for (float hz : {100.0f, 500.0f, 2000.0f, 8000.0f}) {
        eq.band.push_back(Band{BandType::Peak, hz, 3.0f, 1.0f, true, CutKind::Butterworth, 12});
    }
    return eq;
}

void mixer_cycle(benchmark::State& bench, bool with_eq) {
    const auto tracks = static_cast<std::uint64_t>(bench.range(0));
    std::atomic<std::uint64_t> clock{0};
    CommandQueue commands(command_queue_capacity);
    RetireQueue retire(retire_queue_capacity);
    PeakMeters meters(2);
    std::atomic<std::uint64_t> latency{0};
    MixerState state = new_mixer_state(4 * frames, 2, std::make_shared<std::atomic<std::uint64_t>>(0));
    MixerLinks links{clock, commands, meters, latency, retire};
    const Equalizer eq = with_eq ? four_bands() : Equalizer{false, {}};

    std::vector<std::shared_ptr<SampleRing>> rings;
    for (std::uint64_t t = 0; t < tracks; ++t) {
        PreparedTrack prepared;
        prepared.track_state = std::make_shared<TrackState>();
        prepared.track_state->id = t + 1;
        prepared.track_state->output_id = "out";
        prepared.track_state->position.store(1024);
        prepared.track_state->fade_in = 1'000'000'000;  // a fade that runs for the whole benchmark
        prepared.track_state->fade_in_curve = FadeCurve::Linear;
        prepared.track_state->volume.store(0.8);
        prepared.track_state->envelope.store(std::make_shared<const Envelope>());
        prepared.track_state->eq.store(std::make_shared<const Equalizer>(eq));
        prepared.ring = std::make_shared<SampleRing>(8192);
        for (std::uint64_t i = 0; i < 8192; ++i) {
            prepared.ring->samples[i] = 0.1f * std::sin(static_cast<float>(i * (t + 3)) * 0.01f);
        }
        // The ring always reports plenty to read: its content repeats, which is all the mixer needs.
        prepared.ring->written.store(std::uint64_t{1} << 62);
        prepared.channel_count = 2;
        prepared.current_volume = 0.8;
        rings.push_back(prepared.ring);
        auto player = new_track_player(prepared, rate);
        MultiplexCommand command = AddTrack{std::move(player)};
        commands.try_push(std::move(command));
    }
    std::vector<float> device(frames * 2);
    for (int i = 0; i < 16; ++i) render_block<FormatF32>(device, state, 2, rate, links);  // EQ fade-ins done

    for (auto _ : bench) {
        render_block<FormatF32>(device, state, 2, rate, links);
        benchmark::DoNotOptimize(device.data());
    }
    // Seconds per (track-frame x 1e-9): nanoseconds per track-frame.
    bench.counters["ns_per_track_frame"] = benchmark::Counter(
        static_cast<double>(tracks * frames) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_MixerCycle(benchmark::State& bench) { mixer_cycle(bench, false); }
void BM_MixerCycleTrackEq(benchmark::State& bench) { mixer_cycle(bench, true); }

BENCHMARK(BM_MixerCycle)->Arg(8)->Arg(64)->Arg(256);
BENCHMARK(BM_MixerCycleTrackEq)->Arg(8)->Arg(64)->Arg(256);

}  // namespace
}  // namespace tolvane::engine::playback
