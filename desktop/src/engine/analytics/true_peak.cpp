#include "engine/analytics/true_peak.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvane::engine::analytics {

namespace {

constexpr std::size_t prototype_length = 48;
constexpr std::size_t chunk_frames = 1024;

std::size_t oversampling(std::uint32_t rate) { return rate < 96000 ? 4 : rate < 192000 ? 2 : 1; }

void raise_peak(float& peak, float value) {
    // A NaN never replaces the peak: the comparison is false.
    if (value > peak) peak = value;
}

}  // namespace

TruePeakMeter true_peak_filter_bank(std::size_t channels, std::uint32_t sample_rate) {
    const std::size_t factor = oversampling(sample_rate);
    TruePeakMeter meter;
    meter.channels = channels;
    meter.taps = prototype_length / factor;
    double prototype[prototype_length];
    for (std::size_t k = 0; k < prototype_length; ++k) {
        const double x = (static_cast<double>(k) - 24.0) / static_cast<double>(factor);
        const double s = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k) / 48.0);
        prototype[k] = w * s;
    }
    for (std::size_t phase = 1; phase < factor; ++phase) {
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
    meter.scratch.reserve(chunk_frames);
    meter.work.reserve(meter.taps - 1 + chunk_frames);
    return meter;
}

void true_peak_scan(TruePeakMeter& meter, std::span<const float> samples) {
    const std::size_t channels = meter.channels;
    if (channels == 0) return;
    const std::size_t kept = meter.taps - 1;
    auto& x = meter.work;
    for (std::size_t start = 0; start < samples.size(); start += channels * chunk_frames) {
        const auto chunk = samples.subspan(start, std::min(channels * chunk_frames, samples.size() - start));
        for (std::size_t c = 0; c < channels && c < chunk.size(); ++c) {
            auto& history = meter.history[c];
            x.assign(history.begin(), history.end());
            for (std::size_t at = c; at < chunk.size(); at += channels) x.push_back(chunk[at]);
            const std::size_t n = x.size() - kept;
            float p = 0.0f;
            for (std::size_t j = kept; j < x.size(); ++j) raise_peak(p, std::fabs(x[j]));
            raise_peak(meter.peak, p);
            if (!meter.phases.empty() && n > 0) {
                float q = 0.0f;
                for (std::size_t j = 0; j < kept; ++j) raise_peak(q, std::fabs(x[j]));
                // No interpolated value can exceed the larger input peak times the bound.
                const bool can_exceed = !(meter.peak >= std::max(p, q) * meter.gain_bound);
                if (can_exceed) {
                    for (const auto& h : meter.phases) {
                        meter.scratch.assign(n, 0.0f);
                        // Tap by tap over the whole chunk, which vectorises.
                        for (std::size_t m = 0; m < meter.taps; ++m) {
                            const float coefficient = h[m];
                            const float* in = x.data() + kept - m;
                            float* out = meter.scratch.data();
                            for (std::size_t j = 0; j < n; ++j) out[j] += coefficient * in[j];
                        }
                        float largest = 0.0f;
                        for (const float y : meter.scratch) raise_peak(largest, std::fabs(y));
                        raise_peak(meter.peak, largest);
                    }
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
