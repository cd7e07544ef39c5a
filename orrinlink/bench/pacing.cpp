#include <benchmark/benchmark.h>

#include "orrinlink/pacing.hpp"

namespace {

// Every tick that arrives after its window ends pushes the window's best point into a full
// 256-point fit and refits it: the pacing's most expensive tick, once per window on the sender.
void BM_TickClosingAWindowRefits256Points(benchmark::State& state) {
    constexpr std::uint64_t period = 480;  // 10 ms at 48 kHz: 40 ms windows
    constexpr std::uint64_t window_ns = 40'000'000;
    orrinlink::PaceState pace(48000);
    std::uint64_t k = 0;
    auto tick = [&] {
        pace_on_tick(pace, 1'000'000'000 + k * window_ns + (k % 7) * 1000, k * 4 * period, period);
        ++k;
    };
    while (pace.fit.count < orrinlink::drift_fit_capacity) tick();
    for (auto _ : state) {
        tick();
        benchmark::DoNotOptimize(pace.fit.slope);
    }
    if (pace.refused != 0) state.SkipWithError("a tick was refused");
}
BENCHMARK(BM_TickClosingAWindowRefits256Points);

}  // namespace
