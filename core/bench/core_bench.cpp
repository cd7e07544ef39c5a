#include <benchmark/benchmark.h>

#include "core/duration_text.hpp"
#include "core/log.hpp"

namespace {
// Every log statement pays this check, also when its record is filtered out.
void BM_LogFilteredOut(benchmark::State& state) {
    core::log::remove_all_sinks();
    core::log::add_sink(core::log::make_stderr_sink(false), core::log::Filter::parse("warn,Tolvane::midi=debug"));
    int value = 0;
    for (auto _ : state) {
        TLOG_DEBUG("Tolvane::engine::playback::mixer", "value {}", value);
        benchmark::DoNotOptimize(value);
    }
    core::log::remove_all_sinks();
}
BENCHMARK(BM_LogFilteredOut);

// Cue rows format their elapsed and remaining times on every tick.
void BM_FormatHmsTenths(benchmark::State& state) {
    core::Duration d{3725, 500'000'000};
    for (auto _ : state) {
        benchmark::DoNotOptimize(core::format_hms_tenths(d));
        ++d.secs;
    }
}
BENCHMARK(BM_FormatHmsTenths);
}  // namespace
