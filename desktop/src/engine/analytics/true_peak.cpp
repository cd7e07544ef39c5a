#include "engine/analytics/true_peak.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace tolvane::engine::analytics {

namespace {

constexpr std::size_t taps_per_phase = 32;
constexpr double kaiser_beta = 7.0;
constexpr std::size_t chunk_frames = 1024;

// 8× at the common rates, 4× from 96 kHz. The odd eighths are computed only where they can matter
// (see `true_peak_scan`), so the meter costs about what a 4× one does on program material.
std::size_t oversampling(std::uint32_t rate) { return rate < 96000 ? 8 : 4; }

double bessel_i0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

void raise_peak(float& peak, float value) {
    // A NaN never replaces the peak: the comparison is false.
    if (value > peak) peak = value;
}

}  // namespace

TruePeakMeter true_peak_filter_bank(std::size_t channels, std::uint32_t sample_rate) {
    const std::size_t factor = oversampling(sample_rate);
    TruePeakMeter meter;
    meter.channels = channels;
    meter.taps = taps_per_phase;
    // A Kaiser-windowed sinc: a flatter passband up to 20 kHz at 44.1 kHz than a Hann window of the same
    // length, so partials near the top of the band are not read low.
    const std::size_t length = factor * taps_per_phase;
    const double centre = static_cast<double>(length / 2);
    std::vector<double> prototype(length);
    for (std::size_t k = 0; k < length; ++k) {
        const double x = (static_cast<double>(k) - centre) / static_cast<double>(factor);
        const double s = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double r = (static_cast<double>(k) - centre) / centre;
        prototype[k] = s * bessel_i0(kaiser_beta * std::sqrt(std::max(1.0 - r * r, 0.0))) / bessel_i0(kaiser_beta);
    }
    // The even positions first (the coarse grid of factor/2 points per sample), then the odd ones.
    std::vector<std::size_t> order;
    for (std::size_t phase = 2; phase < factor; phase += 2) order.push_back(phase);
    for (std::size_t phase = 1; phase < factor; phase += 2) order.push_back(phase);
    meter.coarse_phases = factor / 2 - 1;
    // A signal band-limited to half the rate can rise between two points of a grid h apart by at
    // most 1/cos(π·B·h) over the grid's largest value; B·h = 1/factor here, with a tenth to spare
    // for the filter's own ripple.
    meter.refine_margin = static_cast<float>(1.1 / std::cos(std::numbers::pi / static_cast<double>(factor)));
    for (const std::size_t phase : order) {
        double sum = 0.0;
        for (std::size_t m = 0; m < meter.taps; ++m) sum += prototype[phase + m * factor];
        std::vector<float> coefficients(meter.taps);
        float absolute = 0.0f;
        for (std::size_t m = 0; m < meter.taps; ++m) {
            coefficients[m] = static_cast<float>(prototype[phase + m * factor] / sum);
            absolute += std::fabs(coefficients[m]);
        }
        meter.gain_bound = std::max(meter.gain_bound, absolute);
        meter.phases.push_back(std::move(coefficients));
    }
    meter.history.assign(channels, std::vector<float>(meter.taps - 1, 0.0f));
    meter.work.reserve(meter.taps - 1 + chunk_frames);
    return meter;
}

namespace {

// Sixteen interpolated values at once in four independent sums kept in registers over all taps:
// storing a running sum after each tap made the scan wait on memory, and one sum on the adder.
using Lanes = float __attribute__((vector_size(16)));
constexpr std::size_t lanes = sizeof(Lanes) / sizeof(float);
constexpr std::size_t block = 4 * lanes;

Lanes load(const float* from) {
    Lanes v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

// The largest |y| of one phase's interpolated values y[j] = Σ h[m]·x[kept + j − m], j < n.
float phase_peak(const std::vector<float>& h, const float* x, std::size_t kept, std::size_t n) {
    const std::size_t taps = h.size();
    const float* at = x + kept;
    Lanes largest = {};
    // Lane by lane as `raise_peak`: a NaN lane compares false and never wins.
    const auto raise = [&largest](Lanes sum) {
        sum = sum < 0 ? -sum : sum;
        largest = sum > largest ? sum : largest;
    };
    std::size_t j = 0;
    for (; j + block <= n; j += block) {
        Lanes s0 = {}, s1 = {}, s2 = {}, s3 = {};
        for (std::size_t m = 0; m < taps; ++m) {
            const float* in = at + j - m;
            const float c = h[m];
            s0 += c * load(in);
            s1 += c * load(in + lanes);
            s2 += c * load(in + 2 * lanes);
            s3 += c * load(in + 3 * lanes);
        }
        raise(s0);
        raise(s1);
        raise(s2);
        raise(s3);
    }
    float peak = 0.0f;
    for (std::size_t l = 0; l < lanes; ++l) raise_peak(peak, largest[l]);
    for (; j < n; ++j) {
        float sum = 0.0f;
        // (at + j) - m, not at[j - m]: the unsigned j - m wraps below zero for the taps that
        // reach into the kept history, an out-of-range offset even though the sample is there.
        for (std::size_t m = 0; m < taps; ++m) sum += h[m] * *(at + j - m);
        raise_peak(peak, std::fabs(sum));
    }
    return peak;
}

}  // namespace

void true_peak_scan(TruePeakMeter& meter, std::span<const float> samples) {
    const std::size_t channels = meter.channels;
    if (channels == 0) return;
    const std::size_t kept = meter.taps - 1;
    auto& x = meter.work;
    for (std::size_t start = 0; start < samples.size(); start += channels * chunk_frames) {
        const auto chunk = samples.subspan(start, std::min(channels * chunk_frames, samples.size() - start));
        for (std::size_t c = 0; c < channels && c < chunk.size(); ++c) {
            auto& history = meter.history[c];
            const std::size_t n = (chunk.size() - c + channels - 1) / channels;
            x.resize(kept + n);
            std::copy(history.begin(), history.end(), x.begin());
            for (std::size_t j = 0; j < n; ++j) x[kept + j] = chunk[c + j * channels];
            float p = 0.0f;
            for (std::size_t j = kept; j < x.size(); ++j) raise_peak(p, std::fabs(x[j]));
            raise_peak(meter.peak, p);
            if (!meter.phases.empty() && n > 0) {
                float q = 0.0f;
                for (std::size_t j = 0; j < kept; ++j) raise_peak(q, std::fabs(x[j]));
                // No interpolated value can exceed the larger input peak times the bound.
                const bool can_exceed = !(meter.peak >= std::max(p, q) * meter.gain_bound);
                if (can_exceed) {
                    const auto coarse = std::span(meter.phases).first(meter.coarse_phases);
                    const auto fine = std::span(meter.phases).subspan(meter.coarse_phases);
                    float grid = std::max(p, q);
                    for (const auto& h : coarse) raise_peak(grid, phase_peak(h, x.data(), kept, n));
                    raise_peak(meter.peak, grid);
                    // The points between the grid's can only matter near the largest value so far.
                    if (!(meter.peak >= grid * meter.refine_margin))
                        for (const auto& h : fine) raise_peak(meter.peak, phase_peak(h, x.data(), kept, n));
                }
            }
            std::copy(x.end() - static_cast<std::ptrdiff_t>(kept), x.end(), history.begin());
        }
    }
}

double true_peak_dbtp(float peak) noexcept {
    const double db = 20.0 * std::log10(static_cast<double>(peak));
    return db >= -120.0 ? db : -120.0;
}

}  // namespace tolvane::engine::analytics
