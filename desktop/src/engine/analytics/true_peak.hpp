#pragma once
// True-peak meter: the largest absolute value a band-limited signal reaches, including between
// samples. The signal is oversampled 4×, 2× or not at all (by rate) with a 48-tap Hann-windowed
// sinc split into phases; phase 0 is the input itself, so the sample peak stands in for it.
//
// One meter measures one signal, fed in order from start to end (the loudness worker during an
// analysis, the bounce worker during a bounce); it belongs to that thread alone. There is no
// flush: interpolated values that would need samples after the last one are never computed.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tolvane::engine::analytics {

struct TruePeakMeter {
    std::vector<std::vector<float>> phases;   // fractional positions 1/L … (L−1)/L
    std::vector<std::vector<float>> history;  // per channel, the newest taps − 1 samples
    std::vector<float> scratch;
    std::vector<float> work;  // one channel's kept history followed by a chunk's new samples
    std::size_t channels = 0;
    std::size_t taps = 0;
    float gain_bound = 1.0f;  // no interpolated value exceeds the input's peak times this
    float peak = 0.0f;        // linear, full scale = 1.0
};

TruePeakMeter true_peak_filter_bank(std::size_t channels, std::uint32_t sample_rate);

// Feeds interleaved samples that start at a frame boundary; a trailing partial frame is measured
// for the channels it holds. Splitting a signal into calls of whole frames changes nothing.
void true_peak_scan(TruePeakMeter& meter, std::span<const float> samples);

// 20·log10(peak) in double precision, floored at −120 (silence and not-a-number included).
double true_peak_dbtp(float peak) noexcept;

}  // namespace tolvane::engine::analytics
