/*
 * Turns audio samples from a ring into the SVG path of a smoothed spectrum. The bins behind each
 * drawn point are worked out once for the sample rate. Each update then takes the unread samples
 * into a sliding history, transforms it, finds every point's peak level and eases the point
 * towards it. Points and history persist between updates, so the curve depends on how often it is
 * called.
 */
#include "ui/windows/eq/eq_analyser.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace tolvane::ui::windows::eq {

namespace {

constexpr std::size_t highest_bin = spectrum_fft_size / 2 - 1;  // 2047
constexpr float attack = 0.35f;
constexpr float release = 0.08f;

// Moves v by a fixed share of the gap, faster upwards: from -90 towards 0 one step gives -58.5,
// while from 0 towards -90 it gives -7.2.
void smooth(float& v, float level) { v += (level - v) * (level > v ? attack : release); }

}  // namespace

// Spaces the points evenly on a logarithmic scale, from 20 Hz at the first to 20000 Hz at the
// last.
double spectrum_point_frequency(std::size_t j) {
    return 20.0 * std::pow(1000.0, static_cast<double>(j) / static_cast<double>(spectrum_points - 1));
}

SpectrumBins spectrum_point_bins(std::size_t j, float sample_rate) {
    const double f = spectrum_point_frequency(j);
    // Neighbouring points meet at their geometric mean, halfway on the logarithmic scale; the two
    // ends have no outer neighbour and use the range's limits.
    const double low = j == 0 ? 20.0 : std::sqrt(spectrum_point_frequency(j - 1) * f);
    const double high = j == spectrum_points - 1 ? 20000.0 : std::sqrt(f * spectrum_point_frequency(j + 1));
    const double bin_width = static_cast<double>(sample_rate) / static_cast<double>(spectrum_fft_size);
    // At 48000 Hz a bin is about 11.72 Hz wide, so the lowest edge of 20 Hz falls in bin 1 and the
    // highest of 20000 Hz in bin 1706.
    const auto k_lo = static_cast<std::size_t>(std::floor(low / bin_width));
    const auto k_hi = static_cast<std::size_t>(std::floor(high / bin_width));
    SpectrumBins bins;
    bins.lo = k_lo;
    bins.last = std::min(std::max(k_lo, k_hi), highest_bin);
    bins.above = k_lo > highest_bin;
    return bins;
}

std::string spectrum_path(std::span<const float> points) {
    std::string path;
    path.reserve(spectrum_path_bytes);
    path += "M0 1000";
    // A single point would otherwise divide zero by zero.
    const double last = static_cast<double>(points.size() > 1 ? points.size() - 1 : 1);
    for (std::size_t j = 0; j < points.size(); ++j) {
        const double x = static_cast<double>(j) / last * 1000.0;
        // 0 dB lands on y 0 at the top, -45 on 500 and -90 on 1000, the baseline.
        const double y = (1.0 - (static_cast<double>(points[j]) + 90.0) / 90.0) * 1000.0;
        fmt::format_to(std::back_inserter(path), "L{} {}", std::llround(x), std::llround(y));
    }
    path += "L1000 1000Z";
    return path;
}

SpectrumAnalyser::SpectrumAnalyser(float sample_rate) : fft_(spectrum_fft_size), history_(spectrum_fft_size, 0.0f) {
    points_.fill(spectrum_floor_db);
    for (std::size_t j = 0; j < spectrum_points; ++j) bins_[j] = spectrum_point_bins(j, sample_rate);
}

std::string SpectrumAnalyser::update(engine::playback::SampleRing& ring) {
    const std::uint64_t read = ring.read.load(std::memory_order_relaxed);
    const std::uint64_t n = ring.written.load(std::memory_order_acquire) - read;
    if (n == 0) {
        // Without new samples the curve sinks towards the floor, and no transform is run.
        for (float& v : points_) v += (spectrum_floor_db - v) * release;
        return spectrum_path(points_);
    }
    // Only the newest 4096 unread samples count; every unread one is consumed.
    const auto m = static_cast<std::size_t>(std::min<std::uint64_t>(n, spectrum_fft_size));
    // Drops the oldest m samples to make room at the end; with m at the full size nothing is kept.
    std::move(history_.begin() + static_cast<std::ptrdiff_t>(m), history_.end(), history_.begin());
    // With 5000 unread samples m is 4096, so the first 904 are skipped.
    const std::uint64_t first = read + n - m;
    for (std::size_t i = 0; i < m; ++i) history_[spectrum_fft_size - m + i] = ring.at(first + i);
    // Stored after the copy, with release order, so the samples are not given up before they have
    // been read.
    ring.read.store(read + n, std::memory_order_release);

    const auto spectrum = fft_.transform(history_.data());
    for (std::size_t j = 0; j < spectrum_points; ++j) {
        const SpectrumBins& bins = bins_[j];
        float level = -180.0f;
        if (!bins.above) {
            float peak = 0.0f;
            for (std::size_t k = bins.lo; k <= bins.last; ++k) peak = std::max(peak, std::abs(spectrum[k]));
            // The lower bound keeps the logarithm away from zero and yields -180 dB for silence,
            // which the clamp below raises to the floor.
            level = 20.0f * std::log10(std::max(peak / 1024.0f, 1e-9f));
        }
        smooth(points_[j], std::clamp(level, spectrum_floor_db, 0.0f));
    }
    return spectrum_path(points_);
}

}  // namespace tolvane::ui::windows::eq
