#pragma once
// The output stage of a block: silence fill of the device buffer, conversion of the f32 mix into
// the device's sample format, per-channel peak metering into the multiplex's meter store (one
// atomic maximum per channel per block) and the final clamp of float device buffers.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>

#include "engine/playback/mixer_state.hpp"
#include "engine/playback/sample_format.hpp"

namespace tolvane::engine::playback {

template <class Format>
void fill_silence(std::span<typename Format::Sample> device) noexcept {
    std::fill(device.begin(), device.end(), Format::silence);
}

// device[i] = mix_into_sample(device[i], mix[i]) over the shorter of the two.
template <class Format>
void convert_mix(std::span<typename Format::Sample> device, std::span<const float> mix) noexcept {
    const std::size_t n = std::min(device.size(), mix.size());
    for (std::size_t i = 0; i < n; ++i) device[i] = Format::mix_into_sample(device[i], mix[i]);
}

// Largest |sample| per channel of an interleaved block (NaN ignored) into `peaks`.
inline void measure_block_peaks(std::span<const float> mix, std::size_t channels, std::span<float> peaks) noexcept {
    std::fill(peaks.begin(), peaks.end(), 0.0f);
    const std::size_t frames = channels == 0 ? 0 : mix.size() / channels;
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
            const float a = std::fabs(mix[f * channels + c]);
            if (a > peaks[c]) peaks[c] = a;  // false for NaN
        }
    }
}

// Atomic maximum of each meter word with the bits of the block's peak (unsigned order = value
// order for non-negative floats).
inline void merge_peaks(std::span<const float> peaks, PeakMeters& meters) noexcept {
    const std::size_t n = std::min(peaks.size(), meters.size());
    for (std::size_t c = 0; c < n; ++c) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(peaks[c]);
        std::uint32_t old = meters[c].load(std::memory_order_relaxed);
        while (bits > old && !meters[c].compare_exchange_weak(old, bits, std::memory_order_relaxed)) {
        }
    }
}

// Float device buffers end in [-1, 1]; NaN becomes 0.
template <class Format>
void clamp_float_device(std::span<typename Format::Sample> device) noexcept {
    if constexpr (Format::is_float) {
        using S = typename Format::Sample;
        for (auto& s : device) s = std::isnan(s) ? S(0) : (s < S(-1) ? S(-1) : (s > S(1) ? S(1) : s));
    }
}

}  // namespace tolvane::engine::playback
