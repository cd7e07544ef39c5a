#pragma once
// An analysed file's peaks for the waveform benches: `count` levels of a fixed random sequence
// (the same drawing on every run), `frames_per_peak` frames each at `rate`.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>

#include "engine/tracks/audio_track.hpp"

namespace bench_desk {

inline std::shared_ptr<tolvane::engine::WaveformPeaks> random_peaks(std::size_t count, std::uint64_t frames_per_peak,
                                                                    std::uint32_t rate) {
    auto peaks = std::make_shared<tolvane::engine::WaveformPeaks>();
    peaks->peaks.resize(count);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> level(0, 1);
    for (float& p : peaks->peaks) p = level(random);
    peaks->frames_per_peak = frames_per_peak;
    peaks->sample_rate = rate;
    peaks->level = 0.9f;
    return peaks;
}

}  // namespace bench_desk
