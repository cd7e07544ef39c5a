// LTC on the audio thread. ltc_decode: one second of a 48 kHz, 25 fps signal in 256-sample
// blocks; the counter x_real_time is how many such streams one core decodes in real time.
// mixer_ltc_stage: one stereo timecode output on a running clock, 256-frame blocks at 48 kHz;
// the counter ns_per_frame is the block's time divided by its frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/playback/ltc_stage.hpp"
#include "engine/playback/sample_format.hpp"

namespace tolvane::engine::bench_timecode_bench {
namespace {

using timecode::TimecodeFps;

std::vector<float> one_second_of_ltc() {
    timecode::LtcGenerator g = timecode::make_ltc_generator(TimecodeFps::Fps25, 48000, 2);
    std::vector<float> out(48000 + 4096);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = ltc_output_sample(g, true, 1000 + static_cast<std::int64_t>(static_cast<double>(i) / 1920.0 + 0.5));
    }
    out.erase(out.begin(), out.begin() + 4096);
    return out;
}

void ltc_decode(benchmark::State& bench) {
    const std::vector<float> signal = one_second_of_ltc();
    timecode::LtcDecoder d = timecode::make_ltc_decoder(TimecodeFps::Fps25, 48000);
    std::uint64_t found = 0;
    for (auto _ : bench) {
        for (std::size_t i = 0; i < signal.size(); i += 256) {
            found += decode_ltc_samples(d, std::span(signal).subspan(i, std::min<std::size_t>(256, signal.size() - i))).found;
        }
    }
    benchmark::DoNotOptimize(found);
    bench.counters["x_real_time"] = benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ltc_decode);

void mixer_ltc_stage(benchmark::State& bench) {
    auto clock = std::make_shared<timecode::TimecodeClock>(TimecodeFps::Fps25, 0);
    timecode::clock_set_position(*clock, 90000, 0);
    playback::LtcOutputList outputs{{clock, 0, 2, TimecodeFps::Fps25, timecode::make_ltc_generator(TimecodeFps::Fps25, 48000, 2)}};
    std::vector<float> device(256 * 2), mix(256 * 2);
    std::uint64_t now = timecode::timecode_now_ns();
    for (auto _ : bench) {
        playback::run_ltc_stage<playback::FormatF32>(device, mix, outputs, 2, 48000, 0, now);
        now += 5'333'333;
        benchmark::DoNotOptimize(device.data());
    }
    bench.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(bench.iterations()) * 256,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(mixer_ltc_stage);

}  // namespace
}  // namespace tolvane::engine::bench_timecode_bench
