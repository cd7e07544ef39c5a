#pragma once
// True-peak meter: the largest absolute value a band-limited signal reaches, including between
// samples. The signal is oversampled 8× (4× from 96 kHz) with a Kaiser-windowed sinc of 32 taps per
// phase; phase 0 is the input itself, so the sample peak stands in for it. The even phases are
// always computed; the odd ones only where the peak could be among them.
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
    std::vector<std::vector<float>> phases;   // fractional positions 2/L, 4/L … then 1/L, 3/L …
    std::size_t coarse_phases = 0;            // how many of `phases` are the even positions
    std::vector<std::vector<float>> history;  // per channel, the newest taps − 1 samples
    std::vector<float> work;  // one channel's kept history followed by a chunk's new samples
    std::size_t channels = 0;
    std::size_t taps = 0;
    float refine_margin = 1.0f;  // the odd phases run where the even ones' peak times this could win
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
