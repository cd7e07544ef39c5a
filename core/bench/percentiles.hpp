#pragma once
// The percentile counters of every benchmark that times its steps one by one: one reading of
// "the sample at p %" (the sorted samples' element at n * p / 100, the largest at 100), so that the
// p50 and p99 of two benchmarks compare. Header-only, for any bench folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::bench {

// The sample at `percent` of sorted, non-empty samples.
inline double sorted_percentile(const std::vector<double>& sorted, std::size_t percent) {
    return sorted[std::min(sorted.size() - 1, sorted.size() * percent / 100)];
}

// The sample at `percent` of samples in any order; 0 when there are none.
inline double percentile(std::vector<double> samples, std::size_t percent) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return sorted_percentile(samples, percent);
}

// The counters `{prefix}p50{unit}` and `{prefix}p99{unit}` of the samples; none when there are none.
inline void count_percentiles(benchmark::State& st, std::vector<double> samples, std::string_view prefix = "",
                              std::string_view unit = "_ms") {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    const std::string head(prefix);
    st.counters[head + "p50" + std::string(unit)] = sorted_percentile(samples, 50);
    st.counters[head + "p99" + std::string(unit)] = sorted_percentile(samples, 99);
}

}  // namespace tolvane::bench
