#pragma once
// What the interleaved-rounds benchmarks report of each side: its fastest round and its median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::bench {

struct RoundFigures {
    double min = 0.0;
    double median = 0.0;
};

// `times` holds at least one round.
inline RoundFigures round_figures(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    return {times.front(), n % 2 == 1 ? times[n / 2] : 0.5 * (times[n / 2 - 1] + times[n / 2])};
}

// One side of a comparison: its name in the counters and its rounds' times.
struct Side {
    std::string_view name;
    std::vector<double> times;
};

// The counters `{name}_min{unit}` and `{name}_median{unit}` of both sides, each time times
// `scale`, and `ratio_min` and `ratio_median` of the first over the second. Both sides hold at
// least one round.
inline void count_sides(benchmark::State& st, Side first, Side second, std::string_view unit = "", double scale = 1.0) {
    const auto a = round_figures(std::move(first.times));
    const auto b = round_figures(std::move(second.times));
    const auto counter = [&](std::string_view side, std::string_view figure) {
        return std::string(side) + "_" + std::string(figure) + std::string(unit);
    };
    st.counters[counter(first.name, "min")] = a.min * scale;
    st.counters[counter(first.name, "median")] = a.median * scale;
    st.counters[counter(second.name, "min")] = b.min * scale;
    st.counters[counter(second.name, "median")] = b.median * scale;
    st.counters["ratio_min"] = a.min / b.min;
    st.counters["ratio_median"] = a.median / b.median;
}

}  // namespace tolvane::bench
