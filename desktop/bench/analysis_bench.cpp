// Speed of the analysis of one file on the sources bench's 5-minute stereo 44.1 kHz FLAC and on
// a crescendo (the true-peak meter's worst case: the running peak keeps rising, so its skip test
// rarely holds). "meters" is decode + loudness + true peak + peaks with the tempo-and-key worker
// only draining its queue; "full" is the whole analysis. Each is set against Debian's ffmpeg
// measuring loudness and true peak of the same file on one thread, timed in the same run.
//
// The program pins itself to the CPU it starts on ("cpu"), so that all three analysis threads and
// ffmpeg share it:
//   build/release/desktop/bench_desktop_analysis_bench
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/analytics/analysis.hpp"
#include "engine/playback/audio_reader.hpp"
#include "support/one_cpu.hpp"

namespace bench_analysis_bench {

namespace fs = std::filesystem;
using namespace tolvane::engine::analytics;
namespace playback = tolvane::engine::playback;

namespace {

constexpr double file_seconds = 300.0;

fs::path bench_file(const std::string& name, const std::string& expression) {
    const fs::path path = fs::temp_directory_path() / ("tolvane-bench-" + name);
    if (!fs::exists(path)) {
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i \"aevalsrc=" + expression +
                                    ":s=44100:d=300\" -c:a flac '" + path.string() + "'";
        if (std::system(command.c_str()) != 0) return {};
    }
    return path;
}

// The same file as the sources bench: a stereo tone sweep with noise.
fs::path sweep_file() {
    return bench_file("5min.flac", "0.4*sin(2*PI*(200+t*10)*t)+0.05*random(0)|0.4*sin(2*PI*(300+t*7)*t)+0.05*random(1)");
}

fs::path crescendo_file() {
    return bench_file("5min-crescendo.flac", "(t/300)*(0.9*sin(2*PI*(300+t*20)*t)+0.05*random(0))|(t/300)*0.9*sin(2*PI*(450+t*13)*t)");
}

// ffmpeg's own measure ("rtime" of -benchmark) of loudness and true peak on one thread, best of 3.
double ffmpeg_ebur128_seconds(const fs::path& path) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const std::string command = "ffmpeg -nostdin -benchmark -threads 1 -i '" + path.string() +
                                    "' -af ebur128=peak=true -f null - 2>&1";
        std::FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return 0;
        std::array<char, 1024> line{};
        while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
            if (const char* found = std::strstr(line.data(), "rtime=")) best = std::min(best, std::atof(found + 6));
        }
        pclose(pipe);
    }
    return best;
}

void analyse(benchmark::State& state, const fs::path& path, bool tempo_and_key) {
    if (path.empty()) {
        state.SkipWithError("could not make the test file (is ffmpeg installed?)");
        return;
    }
    static const int cpu = bench_support::pin_to_one_cpu();
    const double ffmpeg = ffmpeg_ebur128_seconds(path);
    double ours = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto reader = playback::open_audio_reader(path);
        const StreamFacts facts{reader->codec, reader->channels, reader->sample_rate, reader->bits_per_sample};
        auto result = analyze_stream(path, facts, [&] { return playback::read_audio_block(*reader); }, -60.0,
                                     AnalysisOptions{tempo_and_key});
        benchmark::DoNotOptimize(result);
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double per_run = ours / static_cast<double>(state.iterations());
    state.counters["x_real_time"] = file_seconds / per_run;
    state.counters["ffmpeg_ebur128_s"] = ffmpeg;
    state.counters["x_vs_ffmpeg"] = ffmpeg / per_run;
    state.counters["cpu"] = cpu;
}

void BM_MetersSweep(benchmark::State& state) { analyse(state, sweep_file(), false); }
void BM_MetersCrescendo(benchmark::State& state) { analyse(state, crescendo_file(), false); }
void BM_FullSweep(benchmark::State& state) { analyse(state, sweep_file(), true); }
void BM_FullCrescendo(benchmark::State& state) { analyse(state, crescendo_file(), true); }

BENCHMARK(BM_MetersSweep)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MetersCrescendo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FullSweep)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FullCrescendo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

}  // namespace bench_analysis_bench
