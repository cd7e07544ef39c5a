#pragma once
// Shared helpers of the audio source tests: where the generated media lives, the known signal
// it holds, and whole-file decoding.
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "analytics/signals.hpp"
#include "engine/playback/audio_reader.hpp"

namespace sources_test {

using analytics_test::write_pcm16_wav;

inline std::filesystem::path media(const char* name) {
    return std::filesystem::path(TOLVANE_SOURCES_MEDIA) / name;
}

constexpr double media_rate = 44100.0;
// The signal of every generated file at frame n, channel c.
inline double known_signal(std::size_t n, unsigned channel) {
    const double t = static_cast<double>(n) / media_rate;
    return channel == 0 ? 0.5 * std::sin(2 * std::numbers::pi * 440 * t) : 0.25 * std::sin(2 * std::numbers::pi * 660 * t);
}

inline std::vector<float> decode_rest(tolvane::engine::playback::AudioReader& reader) {
    std::vector<float> all;
    for (;;) {
        const auto block = tolvane::engine::playback::read_audio_block(reader);
        if (block.empty()) {
            return all;
        }
        all.insert(all.end(), block.begin(), block.end());
    }
}

// Amplitude of a sine of `frequency` in one channel over frames [from, to), by projection.
inline double tone_amplitude(const std::vector<float>& samples, unsigned channels, unsigned channel, double frequency,
                             std::size_t from, std::size_t to) {
    double in_phase = 0, quadrature = 0;
    for (std::size_t n = from; n < to; ++n) {
        const double angle = 2 * std::numbers::pi * frequency * static_cast<double>(n) / media_rate;
        in_phase += samples[n * channels + channel] * std::sin(angle);
        quadrature += samples[n * channels + channel] * std::cos(angle);
    }
    const double count = static_cast<double>(to - from);
    return 2 * std::hypot(in_phase, quadrature) / count;
}

}  // namespace sources_test
