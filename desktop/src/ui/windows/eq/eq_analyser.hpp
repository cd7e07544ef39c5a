#pragma once
// The EQ window's live spectrum analysis: the newest 4096 samples of a tap ring, Hann-windowed
// and transformed, reduced to 96 points evenly spaced on the graph's log axis (20 Hz..20 kHz),
// each the loudest bin of its band in dB (about 0 dB for a full-scale sine), smoothed (fast rise,
// slow fall), and written as an SVG path in a 1000 x 1000 box with 0 dB at the top and -90 dB at
// the bottom. The FFT is planned once, when the analyser is made, never during a tick. One
// analyser per signal, used on the UI thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/analytics/fft_plan.hpp"
#include "engine/playback/sample_ring.hpp"

namespace tolvane::ui::windows::eq {

inline constexpr std::size_t spectrum_fft_size = 4096;
inline constexpr std::size_t spectrum_points = 96;
inline constexpr float spectrum_floor_db = -90.0f;
inline constexpr std::size_t spectrum_path_bytes = 1376;  // the longest path text

// The frequency of display point j: 20 x 1000^(j/95) Hz.
double spectrum_point_frequency(std::size_t j);

// The bins a point takes its level from: lo..last; `above` when its lower edge lies beyond the
// analysed range (it then reads -180 dB).
struct SpectrumBins {
    std::size_t lo = 0;
    std::size_t last = 0;
    bool above = false;
    friend bool operator==(const SpectrumBins&, const SpectrumBins&) = default;
};
SpectrumBins spectrum_point_bins(std::size_t j, float sample_rate);

// "M0 1000", one "L{x} {y}" per point in whole numbers, "L1000 1000Z".
std::string spectrum_path(std::span<const float> points);

class SpectrumAnalyser {
public:
    explicit SpectrumAnalyser(float sample_rate);

    // Consumes every unread sample of `ring`, updates the points and returns the path text.
    std::string update(engine::playback::SampleRing& ring);
    std::span<const float> points() const noexcept { return points_; }

private:
    engine::analytics::WindowedFft fft_;
    std::vector<float> history_;  // the newest samples, oldest first
    std::array<float, spectrum_points> points_;
    std::array<SpectrumBins, spectrum_points> bins_;
};

}  // namespace tolvane::ui::windows::eq
