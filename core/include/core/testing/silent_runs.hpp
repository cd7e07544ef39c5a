#pragma once
// What the tests that record a sink look for in the sound: the holes in it. Header only.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace core::testing {

// A run of exact zeros: its first frame, its length in frames, and where the sound before it
// began (the first frame after the previous run of at least `sound_break` frames, or the first sound).
struct SilentRun {
    std::size_t start = 0;
    std::size_t frames = 0;
    std::size_t sound_began = 0;
};

// The runs of at least 1 ms of exact zeros in the left channel of interleaved stereo at `rate`,
// between its first and its last sound (the silence before the sound starts and after it ends is
// no hole). A run of `sound_break` frames or more ends a sound; the next one begins after it.
inline std::vector<SilentRun> silent_run_spans(const std::vector<float>& stereo, std::uint32_t rate,
                                               std::size_t sound_break = SIZE_MAX) {
    const std::size_t frames = stereo.size() / 2;
    std::size_t first = 0;
    while (first < frames && stereo[2 * first] == 0.0f) ++first;
    std::size_t last = frames;
    while (last > first && stereo[2 * (last - 1)] == 0.0f) --last;
    std::vector<SilentRun> runs;
    std::size_t run = 0;
    std::size_t sound_began = first;
    for (std::size_t f = first; f < last; ++f) {
        if (stereo[2 * f] == 0.0f) {
            ++run;
            continue;
        }
        if (run >= rate / 1000) runs.push_back({f - run, run, sound_began});
        if (run >= sound_break) sound_began = f;
        run = 0;
    }
    return runs;
}

// The lengths in frames of silent_run_spans's runs.
inline std::vector<std::size_t> silent_runs(const std::vector<float>& stereo, std::uint32_t rate) {
    std::vector<std::size_t> lengths;
    for (const SilentRun& run : silent_run_spans(stereo, rate)) lengths.push_back(run.frames);
    return lengths;
}

}  // namespace core::testing
