#pragma once
// The choice of an output stream's configuration among the ranges a device supports: the best
// sample format, then the closest sample rate to the wanted one, then the most channels.
// Pure functions: no input or output, no state, no allocation.
#include <cstdint>
#include <optional>
#include <span>

#include "platform/audio_host.hpp"

namespace audio_watcher {

using platform::audio::SampleFormat;
using platform::audio::SupportedConfigRange;

struct StreamChoice {
    SupportedConfigRange range;
    std::uint32_t sample_rate = 0;
};

// Preference of a sample format, higher is better; 0 for formats the mixer cannot play (DSD).
std::uint32_t format_rank(SampleFormat format) noexcept;
// How close rate r is to the wanted rate w (the largest value when equal).
std::uint32_t rate_fit(std::uint32_t r, std::uint32_t w) noexcept;
// A rate inside [lo, hi] for the wanted rate w.
std::uint32_t choose_sample_rate(std::uint32_t w, std::uint32_t lo, std::uint32_t hi) noexcept;
// The best range with its rate; none only for an empty list.
std::optional<StreamChoice> choose_stream_config(std::span<const SupportedConfigRange> ranges, std::uint32_t w) noexcept;

}  // namespace audio_watcher
