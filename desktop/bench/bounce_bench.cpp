// Speed of a bounce of a 5-minute stereo 44.1 kHz FLAC file (the sources and analysis benches'
// sweep with noise) with a fade-in, a fade-out, an envelope and a 4-band EQ: "render" is the
// decode and shaping, "encode" the 24-bit FLAC of that render, "bounce" both with the level step
// between them (what a bounce does before it writes and analyses its file). The counter
// x_real_time is the file's length over the wall time.
//   build/release/desktop/bench_desktop_bounce_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/bounce/bounce_render.hpp"
#include "engine/bounce/flac_encoder.hpp"

namespace fs = std::filesystem;
namespace bounce = tolvane::engine::bounce;
using namespace tolvane::engine;

namespace {

constexpr double file_seconds = 300.0;

fs::path sweep_file() {
    const fs::path path = fs::temp_directory_path() / "tolvane-bench-5min.flac";
    if (!fs::exists(path)) {
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i \"aevalsrc=0.4*sin(2*PI*(200+t*10)*t)+0.05*random(0)|"
            "0.4*sin(2*PI*(300+t*7)*t)+0.05*random(1):s=44100:d=300\" -c:a flac '" + path.string() + "'";
        if (std::system(command.c_str()) != 0) return {};
    }
    return path;
}

AudioTrack bench_track() {
    AudioTrack track;
    track.path = sweep_file().string();
    SourceInfo info;
    info.frames = static_cast<std::uint64_t>(file_seconds * 44100);
    info.samplerate = 44100;
    info.channels = 2;
    track.sourceinfo = info;
    track.fadein = core::Duration::from_secs(2);
    track.fadeout = core::Duration::from_secs(5);
    track.fadeoutcurve = FadeCurve::SCurve;
    track.envelope = {{10.0f, 0.0f}, {60.0f, -6.0f}, {200.0f, 2.0f}};
    track.eq.band = {Band{BandType::LowCut, 40.0f, 0.0f, 0.7f}, Band{BandType::LowShelf, 120.0f, 3.0f, 0.7f},
                     Band{BandType::Peak, 1000.0f, -4.0f, 1.5f}, Band{BandType::HighShelf, 8000.0f, 2.0f, 0.7f}};
    return track;
}

void report(benchmark::State& state) {
    state.counters["x_real_time"] =
        benchmark::Counter(file_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Render(benchmark::State& state) {
    const AudioTrack track = bench_track();
    const std::atomic<bool> cancel{false};
    for (auto _ : state) {
        auto render = bounce::render_track_audio(track, cancel);
        if (!render) state.SkipWithError(render.error().message.c_str());
        benchmark::DoNotOptimize(render);
    }
    report(state);
}

void BM_Encode(benchmark::State& state) {
    const std::atomic<bool> cancel{false};
    auto render = bounce::render_track_audio(bench_track(), cancel);
    if (!render) {
        state.SkipWithError(render.error().message.c_str());
        return;
    }
    const auto samples = bounce::convert_to_24_bit(render->samples, 1.0f);
    for (auto _ : state) {
        auto bytes = bounce::encode_bounce_flac(samples, render->channels, render->sample_rate, cancel);
        if (!bytes) state.SkipWithError(bytes.error().c_str());
        benchmark::DoNotOptimize(bytes);
    }
    report(state);
}

void BM_Bounce(benchmark::State& state) {
    const AudioTrack track = bench_track();
    const std::atomic<bool> cancel{false};
    for (auto _ : state) {
        auto render = bounce::render_track_audio(track, cancel);
        if (!render) state.SkipWithError(render.error().message.c_str());
        const bounce::BounceLevel level = bounce::bounce_level(bounce::render_true_peak(*render));
        const auto samples = bounce::convert_to_24_bit(render->samples, level.gain);
        auto bytes = bounce::encode_bounce_flac(samples, render->channels, render->sample_rate, cancel);
        benchmark::DoNotOptimize(bytes);
    }
    report(state);
}

}  // namespace

BENCHMARK(BM_Render)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Encode)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Bounce)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
