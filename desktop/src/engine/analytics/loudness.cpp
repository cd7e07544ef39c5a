/*
 * Filters interleaved audio channel by channel, sums the squared output over steps of about 100 ms
 * and turns the latest four steps into one block energy, stored if it passes the absolute gate.
 * Filter states, partial sums and the step position live in the meter between calls, so blocks
 * must arrive in stream order. The relative gate needs the mean over the whole file, so
 * loudness_integrated applies it to the stored energies at the end.
 */
#include "engine/analytics/loudness.hpp"

#include <cmath>
#include <limits>


namespace tolvane::engine::analytics {

namespace {

// Gates compare mean squares, not decibels, which saves a logarithm per block.
constexpr double absolute_gate = 1.1724653045822981e-7;  // 10^((−70 + 0.691) / 10)
constexpr double denormal_floor = 2.220446049250313e-16;

}  // namespace

std::vector<double> loudness_channel_weights(std::uint32_t channels) {
    // These two layouts have no LFE. The general rule below would give four channels 1, 1, 1, 0
    // and so drop the last surround channel.
    if (channels == 4) return {1.0, 1.0, 1.41, 1.41};
    if (channels == 5) return {1.0, 1.0, 1.0, 1.41, 1.41};
    std::vector<double> weights(channels, 0.0);
    for (std::uint32_t c = 0; c < channels; ++c) weights[c] = c < 3 ? 1.0 : c == 3 ? 0.0 : c < 6 ? 1.41 : 0.0;
    return weights;
}

// The filter depends on the rate, so a meter cannot be reused for a file with another rate or
// channel count.
LoudnessMeter make_loudness_meter(std::uint32_t channels, std::uint32_t sample_rate, TruePeakMeter true_peak) {
    LoudnessMeter meter;
    const double rate = sample_rate;
    // Shelving stage (+4 dB above about 1.7 kHz).
    double k = std::tan(5284.078578647628 / rate);
    const double vh = 1.5848647011308556;
    const double vb = 1.2587209302325617;
    double q = 0.7071752369554196;
    double a0 = 1.0 + k / q + k * k;
    const double pb0 = (vh + vb * k / q + k * k) / a0;
    const double pb1 = 2.0 * (k * k - vh) / a0;
    const double pb2 = (vh - vb * k / q + k * k) / a0;
    const double pa1 = 2.0 * (k * k - 1.0) / a0;
    const double pa2 = (1.0 - k / q + k * k) / a0;
    // High-pass stage (about 38 Hz), numerator 1, −2, 1.
    k = std::tan(119.8061151453059 / rate);
    q = 0.5003270373238773;
    a0 = 1.0 + k / q + k * k;
    const double ra1 = 2.0 * (k * k - 1.0) / a0;
    const double ra2 = (1.0 - k / q + k * k) / a0;
    // Polynomial product of the two stages: (pb0, pb1, pb2) times (1, −2, 1) here, and the two
    // denominators below. One pass per sample then does the work of both filters.
    meter.numerator = {pb0, pb1 - 2.0 * pb0, pb0 - 2.0 * pb1 + pb2, pb1 - 2.0 * pb2, pb2};
    meter.denominator = {pa1 + ra1, pa1 * ra1 + pa2 + ra2, pa1 * ra2 + pa2 * ra1, pa2 * ra2};
    meter.channel_weights = loudness_channel_weights(channels);
    meter.filter_states.assign(channels, {0.0, 0.0, 0.0, 0.0});
    meter.channel_sums.assign(channels, 0.0);
    // Rounded to the nearest whole frame: 44100 Hz gives 4410, 11025 Hz gives 1103.
    meter.step_frames = (static_cast<std::uint64_t>(sample_rate) + 5) / 10;
    meter.true_peak = std::move(true_peak);
    return meter;
}

void loudness_measure(LoudnessMeter& meter, std::span<const float> samples) {
    const std::size_t channels = meter.channel_weights.size();
    if (channels > 0) {
        const std::size_t frames = samples.size() / channels;
        const auto& b = meter.numerator;
        const auto& a = meter.denominator;
        std::size_t frame = 0;
        while (frame < frames) {
            // A run never crosses a step boundary, so channel_sums holds exactly one step when the
            // step is closed.
            const std::size_t run = static_cast<std::size_t>(
                std::min<std::uint64_t>(meter.step_frames - meter.step_position, frames - frame));
            for (std::size_t c = 0; c < channels; ++c) {
                // Unweighted channels skip the filter, but the true-peak scan at the end still
                // covers them.
                if (meter.channel_weights[c] == 0.0) continue;
                auto [s0, s1, s2, s3] = meter.filter_states[c];
                double sum = 0.0;
                const float* in = samples.data() + frame * channels + c;
                for (std::size_t i = 0; i < run; ++i) {
                    const double x = in[i * channels];
                    // Direct form II: numerator and denominator share one delay line, so four
                    // values per channel are enough. The output must be computed before the delays
                    // shift.
                    const double v = x - a[0] * s0 - a[1] * s1 - a[2] * s2 - a[3] * s3;
                    const double y = b[0] * v + b[1] * s0 + b[2] * s1 + b[3] * s2 + b[4] * s3;
                    s3 = s2;
                    s2 = s1;
                    s1 = s0;
                    s0 = v;
                    sum += y * y;
                }
                meter.filter_states[c] = {s0, s1, s2, s3};
                meter.channel_sums[c] += sum;
            }
            frame += run;
            meter.step_position += run;
            // An unfinished step stays in the meter for the next call; at the end of the file it
            // is never measured.
            if (meter.step_position < meter.step_frames) break;
            double energy = 0.0;
            for (std::size_t c = 0; c < channels; ++c) energy += meter.channel_weights[c] * meter.channel_sums[c];
            meter.recent_steps = {meter.recent_steps[1], meter.recent_steps[2], meter.recent_steps[3], energy};
            std::fill(meter.channel_sums.begin(), meter.channel_sums.end(), 0.0);
            meter.step_position = 0;
            ++meter.steps_done;
            // Keeps long silences free of denormal filter states.
            for (auto& state : meter.filter_states) {
                for (auto& value : state) {
                    if (std::fabs(value) < denormal_floor) value = 0.0;
                }
            }
            // Blocks overlap by three steps: ten steps give seven blocks, and audio shorter than
            // four steps gives none.
            if (meter.steps_done >= 4) {
                const auto& r = meter.recent_steps;
                const double z = (r[0] + r[1] + r[2] + r[3]) / (4.0 * static_cast<double>(meter.step_frames));
                if (z >= absolute_gate) meter.block_energies.push_back(z);
            }
        }
    }
    true_peak_scan(meter.true_peak, samples);
}

double loudness_integrated(const LoudnessMeter& meter) {
    const auto& energies = meter.block_energies;
    if (energies.empty()) return -std::numeric_limits<double>::infinity();
    double total = 0.0;
    for (const double z : energies) total += z;
    // A tenth of the mean energy is 10 LU down. Energies 0.01, 0.01 and 0.0001 have a mean of
    // 0.0067, so the threshold 0.00067 drops the last and the result is −20.691.
    const double threshold = 0.1 * (total / static_cast<double>(energies.size()));
    double passing = 0.0;
    std::size_t count = 0;
    for (const double z : energies) {
        if (z >= threshold) {
            passing += z;
            ++count;
        }
    }
    // count is at least 1, because the largest energy cannot lie below a tenth of the mean.
    return 10.0 * std::log10(passing / static_cast<double>(count)) - 0.691;
}

LoudnessResult run_loudness_analysis(LoudnessMeter meter, BlockQueue& queue) {
    // At the priority of the analysis that started it (a thread inherits its creator's nice value
    // and I/O class): background for a show's files, normal for a changed file a cue waits for.
    while (auto block = queue.pop()) loudness_measure(meter, **block);
    return {loudness_integrated(meter), meter.true_peak.peak};
}

}  // namespace tolvane::engine::analytics
