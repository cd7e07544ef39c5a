// The Edit Cue window's waveform path of a three-hour file (48 kHz, 1024 frames a level: 506,250
// levels) in a drawing 1,600 px wide and 126 px high, from the levels to the path text (the visible
// columns reduced, the vertices, the text), scrolled to the middle of the file, at each zoom from 1
// to 32. Goal: at most 1.5 ms at p99 for every zoom (`p99_ms`).
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "engine/analytics/waveform.hpp"
#include "../../core/bench/percentiles.hpp"

namespace bench_waveform_path {

namespace {

using namespace tolvane::engine::analytics;

const std::vector<float>& three_hours() {
    static const std::vector<float> peaks = [] {
        std::vector<float> v(506250);
        std::mt19937 random(3);
        std::uniform_real_distribution<float> level(0, 1);
        for (float& p : v) p = level(random);
        return v;
    }();
    return peaks;
}

void BM_WaveformPath(benchmark::State& state) {
    constexpr std::uint64_t width = 1600;
    const double zoom = static_cast<double>(state.range(0));
    const double content = static_cast<double>(width) * zoom;
    const double scroll = (content - static_cast<double>(width)) / 2;
    const auto& peaks = three_hours();
    std::vector<double> ms;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto points = visible_peak_points(peaks, content, scroll, width);
        const auto vertices = peak_vertices(points, 126, 0.9f);
        const auto text = waveform_path_text(vertices);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    tolvane::bench::count_percentiles(state, ms);
    state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WaveformPath)->ArgName("zoom")->DenseRange(1, 32)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_waveform_path
