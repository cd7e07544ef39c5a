// Accuracy and speed of the true-peak meter on a music-like 5-minute stereo 44.1 kHz signal (chords of
// harmonic partials with bright overtones, band-limited drum transients, a slow level envelope and a
// soft saturation pushing it near full scale, band-limited to 20 kHz as a master would be). The same
// program computes a reference: 16× oversampling with a long Kaiser-windowed sinc (64 taps per
// phase, double precision). "dbtp" is the meter's reading, "reference_dbtp" the reference's and
// "error_db" their difference (negative: the meter reads low); the time is one scan of the signal,
// on one CPU: the program pins itself to the CPU it starts on ("cpu"), so that a busy machine moves
// it less.
//   build/release/desktop/bench_desktop_true_peak_accuracy
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "engine/analytics/true_peak.hpp"
#include "support/one_cpu.hpp"

namespace bench_true_peak_accuracy {

using namespace tolvane::engine::analytics;

namespace {

constexpr std::uint32_t rate = 44100;
constexpr std::size_t frames = 300 * rate;

struct Random {
    std::uint64_t state;
    double next() {  // uniform in [0, 1)
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    }
};

double bessel_i0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// Low-pass kernel at `cutoff` (fraction of the rate) with `half` taps each side, Kaiser window.
std::vector<double> low_pass(double cutoff, int half, double beta) {
    std::vector<double> h(2 * half + 1);
    for (int k = -half; k <= half; ++k) {
        const double x = 2.0 * cutoff * k;
        const double s = k == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double r = static_cast<double>(k) / half;
        h[k + half] = 2.0 * cutoff * s * bessel_i0(beta * std::sqrt(1.0 - r * r)) / bessel_i0(beta);
    }
    return h;
}

std::vector<double> filtered(const std::vector<double>& x, const std::vector<double>& h) {
    const std::size_t half = h.size() / 2;
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t n = 0; n < x.size(); ++n) {
        double sum = 0.0;
        const std::size_t lo = n < half ? half - n : 0;
        const std::size_t hi = std::min(h.size(), x.size() + half - n);
        for (std::size_t k = lo; k < hi; ++k) sum += h[k] * x[n + k - half];
        y[n] = sum;
    }
    return y;
}

// One channel of the signal; `seed` makes the two channels differ.
std::vector<double> music_channel(std::uint64_t seed) {
    Random random{seed};
    std::vector<double> x(frames, 0.0);
    const double dt = 1.0 / rate;
    // Three voices, each a new note every half second (staggered): 12 harmonics and 4 bright partials.
    for (int voice = 0; voice < 3; ++voice) {
        for (double start = voice * 0.17; start < 300.0; start += 0.5) {
            const double f0 = 60.0 + 840.0 * random.next();
            struct Partial {
                double frequency, amplitude, phase;
            };
            std::vector<Partial> partials;
            for (int k = 1; k <= 12 && k * f0 < 19000.0; ++k) partials.push_back({k * f0, 0.3 / k, random.next()});
            for (int k = 0; k < 4; ++k)
                partials.push_back({4000.0 + 15000.0 * random.next(), 0.02 + 0.05 * random.next(), random.next()});
            const auto first = static_cast<std::size_t>(start * rate);
            const std::size_t last = std::min(frames, first + static_cast<std::size_t>(0.7 * rate));
            for (const auto& p : partials) {
                const double w = 2.0 * std::numbers::pi * p.frequency * dt;
                double re = std::cos(2.0 * std::numbers::pi * p.phase), im = std::sin(2.0 * std::numbers::pi * p.phase);
                const double cr = std::cos(w), ci = std::sin(w);
                for (std::size_t n = first; n < last; ++n) {
                    const double t = static_cast<double>(n - first) * dt;
                    const double envelope = std::min(t / 0.003, 1.0) * std::exp(-t / 0.4);
                    x[n] += p.amplitude * envelope * im;
                    const double next = re * cr - im * ci;
                    im = re * ci + im * cr;
                    re = next;
                }
            }
        }
    }
    // Drum hits on a quarter-second grid: decaying noise bursts.
    std::vector<double> hits(frames, 0.0);
    for (double at = 0.0; at < 300.0; at += 0.25) {
        if (random.next() < 0.4) continue;
        const auto first = static_cast<std::size_t>(at * rate);
        const double amplitude = 0.4 + 0.6 * random.next();
        for (std::size_t n = first; n < std::min(frames, first + rate / 5); ++n) {
            const double t = static_cast<double>(n - first) * dt;
            hits[n] += amplitude * (2.0 * random.next() - 1.0) * std::exp(-t / 0.03);
        }
    }
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) * dt;
        const double level = 0.65 + 0.35 * std::sin(2.0 * std::numbers::pi * t / 40.0);
        x[n] = std::tanh(1.8 * level * (x[n] + hits[n]));
    }
    return filtered(x, low_pass(20000.0 / rate, 50, 8.0));
}

struct Signal {
    std::vector<float> interleaved;
    double reference_peak = 0.0;
};

// 16× band-limited interpolation in double precision. Blocks whose interpolated values cannot exceed
// the running peak (by the kernel's absolute sum) are skipped; this changes no result.
double reference_peak(const std::vector<double>& x, double peak) {
    constexpr int factor = 16, half = 32;
    const auto kernel = low_pass(0.5 / factor, half * factor, 12.0);
    std::vector<std::vector<double>> phases;
    double bound = 0.0;
    for (int phase = 1; phase < factor; ++phase) {
        std::vector<double> h;
        double absolute = 0.0;
        for (int k = phase; k < static_cast<int>(kernel.size()); k += factor) {
            h.push_back(kernel[k] * factor);
            absolute += std::fabs(h.back());
        }
        bound = std::max(bound, absolute);
        phases.push_back(std::move(h));
    }
    const std::size_t taps = phases[0].size(), block = 256;
    for (std::size_t start = 0; start < x.size(); start += block) {
        const std::size_t lo = start >= taps ? start - taps : 0, hi = std::min(x.size(), start + block + taps);
        double local = 0.0;
        for (std::size_t n = lo; n < hi; ++n) local = std::max(local, std::fabs(x[n]));
        if (peak >= local * bound) continue;
        for (const auto& h : phases) {
            for (std::size_t n = start; n < std::min(x.size(), start + block); ++n) {
                // Output between x[n] and x[n+1]: h[k] weights x[n + half - k] (h runs from +half to −half).
                double sum = 0.0;
                for (std::size_t k = 0; k < taps; ++k) {
                    const auto at = static_cast<std::ptrdiff_t>(n + half) - static_cast<std::ptrdiff_t>(k);
                    if (at >= 0 && at < static_cast<std::ptrdiff_t>(x.size())) sum += h[k] * x[at];
                }
                peak = std::max(peak, std::fabs(sum));
            }
        }
    }
    return peak;
}

const Signal& music() {
    static const Signal signal = [] {
        Signal s;
        std::vector<double> channels[2] = {music_channel(1), music_channel(2)};
        double largest = 0.0;
        for (const auto& c : channels)
            for (const double v : c) largest = std::max(largest, std::fabs(v));
        // Sample peak at −3.5 dBFS, as a master with inter-sample overs below a −1 dBTP ceiling might be.
        const double scale = std::pow(10.0, -3.5 / 20.0) / largest;
        s.interleaved.resize(2 * frames);
        for (std::size_t c = 0; c < 2; ++c) {
            for (std::size_t n = 0; n < frames; ++n) {
                channels[c][n] = static_cast<double>(static_cast<float>(channels[c][n] * scale));
                s.interleaved[2 * n + c] = static_cast<float>(channels[c][n]);
            }
        }
        for (const auto& c : channels) s.reference_peak = reference_peak(c, s.reference_peak);
        return s;
    }();
    return signal;
}

void BM_TruePeakMusic(benchmark::State& state) {
    static const int cpu = bench_support::pin_to_one_cpu();
    const Signal& signal = music();
    float peak = 0.0f;
    for (auto _ : state) {
        auto meter = true_peak_filter_bank(2, rate);
        true_peak_scan(meter, signal.interleaved);
        peak = meter.peak;  // read after the loop, so the scan cannot be dropped
    }
    const double reference = 20.0 * std::log10(signal.reference_peak);
    std::fprintf(stderr, "meter %.3f dBTP (peak %.6f), reference %.3f dBTP\n", true_peak_dbtp(peak), peak, reference);
    state.counters["dbtp"] = true_peak_dbtp(peak);
    state.counters["reference_dbtp"] = reference;
    state.counters["error_db"] = true_peak_dbtp(peak) - reference;
    state.counters["cpu"] = cpu;
    state.counters["x_real_time"] = benchmark::Counter(300.0 * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_TruePeakMusic)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace bench_true_peak_accuracy
