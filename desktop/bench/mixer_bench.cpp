// One device's mixer cycle: 256-frame blocks at 48 kHz with 8, 64 and 256 playing stereo tracks,
// each in a running fade-in with a gain, without and with a 4-band EQ on every track. The
// counter ns_per_track_frame is the time of one block divided by tracks x frames.
//
// BM_MixerVsPlainLoops holds the mixer against the plainest float loops of the same work, timed in
// interleaved rounds of the same run (read the ring, ramp a linear fade, apply the gain, add into
// the device buffer; with EQ also a direct-form-II-transposed cascade of the same sections per
// channel). It reports the minimum and median ns per track-frame of both sides and the mixer's
// ratio to the plain loop at each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/playback/mixer.hpp"
#include "engine/playback/track_start.hpp"
#include "support/rounds.hpp"

namespace tolvane::engine::playback::bench_mixer_bench {
namespace {

constexpr std::uint64_t frames = 256;
constexpr std::uint32_t rate = 48000;
constexpr std::uint64_t ring_samples = 8192;
static_assert(ring_samples % (2 * frames) == 0, "a block's read of a stereo ring never wraps");

Equalizer four_bands() {
    Equalizer eq;
    for (float hz : {100.0f, 500.0f, 2000.0f, 8000.0f}) {
        eq.band.push_back(Band{BandType::Peak, hz, 3.0f, 1.0f, true, CutKind::Butterworth, 12});
    }
    return eq;
}

// A mixer with `tracks` playing stereo tracks whose rings always have plenty to read.
struct BenchMixer {
    std::atomic<std::uint64_t> clock{0};
    CommandQueue commands{command_queue_capacity};
    RetireQueue retire{retire_queue_capacity};
    PeakMeters meters{2};
    std::atomic<std::uint64_t> latency{0};
    MixerState state = new_mixer_state(4 * frames, 2, std::make_shared<std::atomic<std::uint64_t>>(0));
    std::vector<std::shared_ptr<SampleRing>> rings;
    std::vector<float> device = std::vector<float>(frames * 2);

    BenchMixer(std::uint64_t tracks, const Equalizer& eq) {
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
            prepared.ring = std::make_shared<SampleRing>(ring_samples);
            for (std::uint64_t i = 0; i < ring_samples; ++i) {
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
        for (int i = 0; i < 16; ++i) block();  // EQ fade-ins done
    }
    void block() {
        MixerLinks links{clock, commands, meters, latency, retire};
        render_block<FormatF32>(device, state, 2, rate, links);
    }
};

void mixer_cycle(benchmark::State& bench, bool with_eq) {
    const auto tracks = static_cast<std::uint64_t>(bench.range(0));
    BenchMixer mixer(tracks, with_eq ? four_bands() : Equalizer{false, {}});
    for (auto _ : bench) {
        mixer.block();
        benchmark::DoNotOptimize(mixer.device.data());
    }
    // Seconds per (track-frame x 1e-9): nanoseconds per track-frame.
    bench.counters["ns_per_track_frame"] = benchmark::Counter(
        static_cast<double>(tracks * frames) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The plainest loops of the same work, written as anyone would in float at -O3: the fade's slope
// is worked out once per block (no division per frame), the gain is a ramp in float, the ring is
// read as one contiguous run (a block of these rings never crosses the ring's end).
struct PlainSection {
    float b0, b1, b2, a1, a2;
    float z1 = 0.0f, z2 = 0.0f;
    // Direct form II transposed over one channel's block.
    void run(float* __restrict x, std::uint64_t n) {
        float s1 = z1, s2 = z2;
        for (std::uint64_t i = 0; i < n; ++i) {
            const float in = x[i];
            const float y = b0 * in + s1;
            s1 = b1 * in - a1 * y + s2;
            s2 = b2 * in - a2 * y;
            x[i] = y;
        }
        z1 = s1;
        z2 = s2;
    }
};

struct PlainTrack {
    const float* ring = nullptr;
    std::uint64_t read = 0;
    std::uint64_t fade_position = 1024 + 16 * frames;  // where the mixer's tracks are after their warm-up
    std::vector<PlainSection> left, right;
};

struct PlainLoops {
    std::vector<PlainTrack> tracks;
    std::vector<float> device = std::vector<float>(frames * 2);
    std::vector<float> left = std::vector<float>(frames);
    std::vector<float> right = std::vector<float>(frames);

    PlainLoops(const BenchMixer& mixer, const Equalizer& eq) {
        const EqChain chain = build_eq_chain(eq, static_cast<float>(rate));
        for (const auto& ring : mixer.rings) {
            PlainTrack t;
            t.ring = ring->samples.get();
            for (std::uint32_t i = 0; i < chain.count; ++i) {
                const EqSection& c = chain.sections[i];
                t.left.push_back({c.b0, c.b1, c.b2, c.a1, c.a2});
            }
            t.right = t.left;
            tracks.push_back(std::move(t));
        }
    }
    void block() {
        constexpr float fade_frames = 1e9f;  // the mixer's tracks' fade-in length
        const float slope = 0.8f / fade_frames;  // volume over fade length, once per block
        float* __restrict out = device.data();
        std::fill(device.begin(), device.end(), 0.0f);
        for (PlainTrack& t : tracks) {
            const float* __restrict src = t.ring + (t.read & (ring_samples - 1));
            const float x0 = static_cast<float>(t.fade_position);
            t.read += 2 * frames;
            t.fade_position += frames;
            if (t.left.empty()) {
                for (std::uint64_t f = 0; f < frames; ++f) {
                    const float g = (x0 + static_cast<float>(f)) * slope;
                    out[2 * f] += g * src[2 * f];
                    out[2 * f + 1] += g * src[2 * f + 1];
                }
                continue;
            }
            float* __restrict l = left.data();
            float* __restrict r = right.data();
            for (std::uint64_t f = 0; f < frames; ++f) {
                const float g = (x0 + static_cast<float>(f)) * slope;
                l[f] = g * src[2 * f];
                r[f] = g * src[2 * f + 1];
            }
            for (PlainSection& s : t.left) s.run(l, frames);
            for (PlainSection& s : t.right) s.run(r, frames);
            for (std::uint64_t f = 0; f < frames; ++f) {
                out[2 * f] += l[f];
                out[2 * f + 1] += r[f];
            }
        }
    }
};

// Interleaved rounds, one block of each side per round, the side that goes first alternating so
// neither always finds the caches warmed by the other. Counters are ns per track-frame.
void BM_MixerVsPlainLoops(benchmark::State& bench) {
    const bool with_eq = bench.range(0) != 0;
    const Equalizer eq = with_eq ? four_bands() : Equalizer{false, {}};
    BenchMixer mixer(64, eq);
    PlainLoops plain(mixer, eq);
    for (int i = 0; i < 16; ++i) plain.block();
    using clock = std::chrono::steady_clock;
    std::vector<double> mixer_ns, plain_ns;
    mixer_ns.reserve(1 << 20);
    plain_ns.reserve(1 << 20);
    const auto timed = [](auto& side) {
        const auto t0 = clock::now();
        side.block();
        benchmark::DoNotOptimize(side.device.data());
        benchmark::ClobberMemory();
        return std::chrono::duration<double, std::nano>(clock::now() - t0).count();
    };
    bool mixer_first = true;
    for (auto _ : bench) {
        if (mixer_first) {
            mixer_ns.push_back(timed(mixer));
            plain_ns.push_back(timed(plain));
        } else {
            plain_ns.push_back(timed(plain));
            mixer_ns.push_back(timed(mixer));
        }
        mixer_first = !mixer_first;
    }
    if (mixer_ns.empty()) return;
    const double per = 1.0 / static_cast<double>(64 * frames);
    tolvane::bench::count_sides(bench, {"mixer", std::move(mixer_ns)}, {"plain", std::move(plain_ns)}, "", per);
}

void BM_MixerCycle(benchmark::State& bench) { mixer_cycle(bench, false); }
void BM_MixerCycleTrackEq(benchmark::State& bench) { mixer_cycle(bench, true); }

BENCHMARK(BM_MixerCycle)->Arg(8)->Arg(64)->Arg(256);
BENCHMARK(BM_MixerCycleTrackEq)->Arg(8)->Arg(64)->Arg(256);
// 64 stereo tracks: 0 gain and fade only, 1 with a 4-band EQ per track.
BENCHMARK(BM_MixerVsPlainLoops)->Arg(0)->Arg(1);

}  // namespace
}  // namespace tolvane::engine::playback::bench_mixer_bench
