#pragma once
// Shared helpers of the audio source tests: where the generated media lives, the known signal
// it holds, and whole-file decoding.
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "engine/playback/audio_reader.hpp"

namespace sources_test {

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

#include <cstdint>
#include <fstream>

namespace sources_test {

// A 16-bit PCM WAV file whose sample n of channel c is `value(n, c)` (in 16-bit steps).
template <class F>
void write_wav(const std::filesystem::path& path, std::uint32_t rate, std::uint16_t channels, std::uint32_t frames, F value) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t data = frames * channels * 2;
    out.write("RIFF", 4);
    u32(36 + data);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(static_cast<std::uint16_t>(channels * 2));
    u16(16);
    out.write("data", 4);
    u32(data);
    for (std::uint32_t n = 0; n < frames; ++n) {
        for (std::uint16_t c = 0; c < channels; ++c) {
            u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(value(n, c))));
        }
    }
}

}  // namespace sources_test
