#pragma once
// What the tests that record a sink look for in the sound: the holes in it. Header only.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace core::testing {

// The lengths in frames of the runs of at least 1 ms of exact zeros in the left channel of
// interleaved stereo at `rate`, between its first and its last sound (the silence before the sound
// starts and after it ends is no hole).
inline std::vector<std::size_t> silent_runs(const std::vector<float>& stereo, std::uint32_t rate) {
    const std::size_t frames = stereo.size() / 2;
    std::size_t first = 0;
    while (first < frames && stereo[2 * first] == 0.0f) ++first;
    std::size_t last = frames;
    while (last > first && stereo[2 * (last - 1)] == 0.0f) --last;
    std::vector<std::size_t> runs;
    std::size_t run = 0;
    for (std::size_t f = first; f < last; ++f) {
        if (stereo[2 * f] == 0.0f) {
            ++run;
            continue;
        }
        if (run >= rate / 1000) runs.push_back(run);
        run = 0;
    }
    return runs;
}

}  // namespace core::testing
