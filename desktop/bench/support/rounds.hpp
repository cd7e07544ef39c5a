#pragma once
// What the interleaved-rounds benchmarks report of each side: its fastest round and its median.
#include <algorithm>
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

}  // namespace tolvane::bench
