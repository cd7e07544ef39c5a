/*
 * Estimates tempo and key from one stream of audio. Each block is mixed to mono, low-pass filtered
 * and decimated to roughly 11 kHz, then cut into short overlapping frames for an onset envelope
 * and longer ones for a twelve-bin chroma sum. Samples that do not yet fill a frame wait in the
 * decimator's buffers, so blocks must be added in order. finish() reads only the accumulated
 * envelope and chroma: the first goes through autocorrelation, the second is correlated with key
 * profiles.
 */
#include "engine/analytics/music.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>


namespace tolvane::engine::analytics {

namespace {

constexpr std::size_t onset_size = 512;
constexpr std::size_t onset_hop = 128;
constexpr std::size_t chroma_size = 2048;
constexpr std::size_t chroma_hop = 512;
constexpr std::size_t peaks_kept = 60;

// Indexed by semitones above the root, so entry 7 is the fifth. Only the shape matters, since the
// correlation removes mean and scale.
constexpr std::array<double, 12> major_profile = {1.0, 0.29, 0.5, 0.4, 0.6, 0.56, 0.32, 0.8, 0.31, 0.45, 0.42, 0.39};
constexpr std::array<double, 12> minor_profile = {1.0, 0.31, 0.44, 0.58, 0.33, 0.49, 0.29, 0.78, 0.43, 0.29, 0.53, 0.32};
constexpr std::array<const char*, 12> pitch_names = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Halves away from zero.
long long round_half_away(double value) { return std::llround(value); }

struct Peak {
    double frequency;
    double magnitude;
};

}  // namespace

MusicAnalyzer::MusicAnalyzer(std::uint32_t channels, std::uint32_t sample_rate)
    : channels_(channels),
      onset_fft_(onset_size),
      previous_magnitudes_(onset_size / 2 + 1, 0.0f),
      chroma_fft_(chroma_size),
      analysis_rate_(0.0) {
    // 44100 Hz gives factor 4 and an analysis rate of 11025 Hz; 48000 Hz also gives 4, but a rate
    // of 12000 Hz. Later frequency and tempo sums therefore use analysis_rate_, not a constant.
    const auto factor = std::max<long long>(round_half_away(static_cast<double>(sample_rate) / 11025.0), 1);
    decimator_.factor = static_cast<std::size_t>(factor);
    const std::size_t count = 12 * decimator_.factor + 1;
    // In cycles per input sample, at 80% of the new Nyquist frequency. At 44100 Hz that is 4410
    // Hz, above the 3500 Hz the chroma uses and below the 5512.5 Hz where aliasing starts.
    const double cutoff = 0.4 / static_cast<double>(factor);
    std::vector<double> raw(count);
    double sum = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        const double d = static_cast<double>(k) - 6.0 * static_cast<double>(factor);
        const double s = d == 0.0 ? 2.0 * cutoff : std::sin(2.0 * std::numbers::pi * cutoff * d) / (std::numbers::pi * d);
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k) / (12.0 * static_cast<double>(factor)));
        raw[k] = w * s;
        sum += raw[k];
    }
    decimator_.taps.resize(count);
    // Dividing by the sum gives the windowed sinc a gain of 1 at zero frequency.
    for (std::size_t k = 0; k < count; ++k) decimator_.taps[k] = static_cast<float>(raw[k] / sum);
    analysis_rate_ = static_cast<double>(sample_rate) / static_cast<double>(factor);
}

// Takes whole interleaved frames; samples after the last whole frame of a block are dropped.
void MusicAnalyzer::add(std::span<const float> samples) {
    if (channels_ == 0) return;
    const std::size_t frames = samples.size() / channels_;
    auto& input = decimator_.input;
    input.reserve(input.size() + frames);
    if (channels_ == 1) {
        input.insert(input.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(frames));
    } else if (channels_ == 2) {
        for (std::size_t f = 0; f < frames; ++f) input.push_back((samples[2 * f] + samples[2 * f + 1]) * 0.5f);
    } else {
        const float count = static_cast<float>(channels_);
        for (std::size_t f = 0; f < frames; ++f) {
            float sum = 0.0f;
            for (std::size_t c = 0; c < channels_; ++c) sum += samples[f * channels_ + c];
            input.push_back(sum / count);
        }
    }
    decimate();
    auto& output = decimator_.output;
    // The hop is shorter than the frame, so the position never passes the end of the output and
    // the unsigned subtraction cannot wrap. The same holds for the chroma loop.
    while (output.size() - onset_position_ >= onset_size) {
        onset_frame(output.data() + onset_position_);
        onset_position_ += onset_hop;
    }
    while (output.size() - chroma_position_ >= chroma_size) {
        chroma_frame(output.data() + chroma_position_);
        chroma_position_ += chroma_hop;
    }
    // Only samples that both analyses have passed can go; the positions then shift by the same
    // amount.
    const std::size_t trim = std::min(onset_position_, chroma_position_);
    output.erase(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(trim));
    onset_position_ -= trim;
    chroma_position_ -= trim;
}

// Keeps the samples the next output still needs. With factor 4 and 49 taps, 100 inputs give 13
// outputs, 52 samples are removed and 48 stay. Removing whole multiples of the factor keeps the
// decimation in phase across blocks.
void MusicAnalyzer::decimate() {
    auto& d = decimator_;
    const std::size_t t = d.taps.size();
    if (d.input.size() < t) return;
    const std::size_t last = (d.input.size() - t) / d.factor;
    const std::size_t first_out = d.output.size();
    d.output.resize(first_out + last + 1, 0.0f);
    float* out = d.output.data() + first_out;
    for (std::size_t n = 0; n <= last; ++n) {
        const float* in = d.input.data() + n * d.factor;
        float y = 0.0f;
        for (std::size_t i = 0; i < t; ++i) y += d.taps[i] * in[i];
        out[n] = y;
    }
    d.input.erase(d.input.begin(), d.input.begin() + static_cast<std::ptrdiff_t>((last + 1) * d.factor));
}

void MusicAnalyzer::onset_frame(const float* samples) {
    const auto spectrum = onset_fft_.transform(samples);
    float flux = 0.0f;
    for (std::size_t k = 0; k <= onset_size / 2; ++k) {
        const float re = spectrum[k].real();
        const float im = spectrum[k].imag();
        const float m = std::sqrt(re * re + im * im);
        // Only rises count, so a decaying note adds nothing. The first frame is compared with
        // zeros and contributes its full magnitude.
        flux += std::max(m - previous_magnitudes_[k], 0.0f);
        previous_magnitudes_[k] = m;
    }
    onset_envelope_.push_back(flux);
}

void MusicAnalyzer::chroma_frame(const float* samples) {
    const auto spectrum = chroma_fft_.transform(samples);
    const double bin_width = analysis_rate_ / static_cast<double>(chroma_size);
    // One bin past 3500 Hz, so that every tested peak has a right neighbour. At 11025 Hz the bin
    // width is about 5.38 Hz and this gives 652; the cap at 1024 keeps the index inside
    // magnitudes.
    const std::size_t bins = std::min<std::size_t>(static_cast<std::size_t>(std::ceil(3500.0 / bin_width)) + 1, 1024);
    float magnitudes[1025];
    for (std::size_t k = 0; k <= bins; ++k) {
        const float re = spectrum[k].real();
        const float im = spectrum[k].imag();
        magnitudes[k] = std::sqrt(re * re + im * im);
    }
    std::vector<Peak> peaks;
    for (std::size_t k = 1; k < bins; ++k) {
        const float b32 = magnitudes[k];
        // Strict on the left and loose on the right: two equal neighbouring bins yield one peak,
        // at the lower one.
        if (!(b32 > magnitudes[k - 1] && b32 >= magnitudes[k + 1])) continue;
        const double a = magnitudes[k - 1];
        const double b = b32;
        const double c = magnitudes[k + 1];
        const double denominator = a - 2.0 * b + c;
        // Vertex of a parabola through the three magnitudes, as an offset in bins. Values 1, 3, 2
        // give 0.5 · (−1) / (−3), about 0.17 towards the larger neighbour.
        const double delta = denominator == 0.0 ? 0.0 : 0.5 * (a - c) / denominator;
        const double f = (static_cast<double>(k) + delta) * bin_width;
        if (f >= 25.0 && f <= 3500.0) peaks.push_back({f, b});
    }
    if (peaks.size() > peaks_kept) {
        // Selection by rank: the largest magnitudes, the lowest frequency first among equals.
        std::vector<std::size_t> order(peaks.size());
        std::iota(order.begin(), order.end(), 0);
        std::nth_element(order.begin(), order.begin() + peaks_kept - 1, order.end(), [&](std::size_t x, std::size_t y) {
            if (peaks[x].magnitude != peaks[y].magnitude) return peaks[x].magnitude > peaks[y].magnitude;
            return x < y;
        });
        order.resize(peaks_kept);
        // nth_element leaves the kept indices in no set order; sorting them restores ascending
        // frequency and a fixed order of summation.
        std::sort(order.begin(), order.end());
        std::vector<Peak> kept;
        kept.reserve(peaks_kept);
        for (const auto i : order) kept.push_back(peaks[i]);
        peaks = std::move(kept);
    }
    constexpr double factors[4] = {1.0, 0.6, 0.36, 0.216};
    for (const auto& peak : peaks) {
        double largest = 0.0;
        const double low = peak.frequency / std::numbers::sqrt2;
        const double high = peak.frequency * std::numbers::sqrt2;
        for (const auto& other : peaks) {
            if (other.frequency >= low && other.frequency <= high) largest = std::max(largest, other.magnitude);
        }
        largest = std::max(largest, 1e-12);
        // Relative to the strongest peak within half an octave either way, so quiet registers
        // still count. The peak itself is in that range, which caps the weight at 1; the floor is
        // −30 dB.
        const double weight = std::max(peak.magnitude / largest, 0.03162277660168379);
        // Above 500 Hz the energy falls with frequency: a 1000 Hz peak at half the local maximum
        // gets 0.5 · 0.25 = 0.125.
        const double energy = std::min(500.0 / peak.frequency, 1.0) * weight * weight;
        // Treats the peak as harmonic 1 to 4 of a lower note, with falling factors. A 440 Hz peak
        // feeds A for h = 1, 2 and 4, and D for h = 3.
        for (int h = 1; h <= 4; ++h) {
            const double s = 12.0 * std::log2(peak.frequency / h / 440.0);
            // Usually a single semitone; a pitch exactly halfway between two gives half its energy
            // to each.
            for (auto n = static_cast<long long>(std::ceil(s - 0.5)); n <= static_cast<long long>(std::floor(s + 0.5)); ++n) {
                // s counts from A, which is index 9 when C is 0. The second modulo handles
                // negative n: −10 gives −1, then 11, which is B.
                const auto index = static_cast<std::size_t>(((n + 9) % 12 + 12) % 12);
                chroma_[index] += (1.0 - std::fabs(s - static_cast<double>(n))) * energy * factors[h - 1];
            }
        }
    }
}

MusicResult MusicAnalyzer::finish() const {
    return {estimate_tempo(onset_envelope_, analysis_rate_ / static_cast<double>(onset_hop)), estimate_key(chroma_)};
}

std::optional<double> estimate_tempo(std::span<const float> envelope, double fps) {
    const std::size_t n = envelope.size();
    // Less than six seconds of envelope gives no tempo.
    if (static_cast<double>(n) / fps < 6.0) return std::nullopt;
    if (std::all_of(envelope.begin(), envelope.end(), [](float v) { return v == 0.0f; })) return std::nullopt;
    const auto u = static_cast<std::size_t>(round_half_away(fps));
    // Prefix sums make each local mean a single subtraction, whatever the window length.
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + envelope[i];
    std::vector<double> novelty(n);
    for (std::size_t m = 0; m < n; ++m) {
        const std::size_t from = m > u ? m - u : 0;
        const std::size_t to = std::min(n - 1, m + u);
        const double mean = (prefix[to + 1] - prefix[from]) / static_cast<double>(to - from + 1);
        // Subtracting the mean of about one second either side, clipped at the ends, leaves only
        // onsets that stand out from their surroundings.
        novelty[m] = std::max(static_cast<double>(envelope[m]) - mean, 0.0);
    }
    // Lags from 0.3 s to about 1 s, or 200 down to 60 BPM. At 86.13 frames per second that is 26
    // to 86.
    const auto lag_min = static_cast<std::size_t>(round_half_away(0.3 * fps));
    const std::size_t lag_max = std::min(u, n / 2);
    if (lag_min == 0 || lag_max <= lag_min) return std::nullopt;
    std::vector<double> scores;
    for (std::size_t lag = lag_min; lag <= lag_max; ++lag) {
        double sum = 0.0;
        for (std::size_t i = 0; i + lag < n; ++i) sum += novelty[i] * novelty[i + lag];
        // Divided by the number of products, so longer lags are not penalised for having fewer of
        // them.
        const double a = sum / static_cast<double>(n - lag);
        const double bpm = 60.0 * fps / static_cast<double>(lag);
        // Favours tempos near 120 BPM, to settle between a beat and its double or half; 60 BPM is
        // scaled by about 0.77.
        const double octaves = std::log2(bpm / 120.0) / 1.4;
        scores.push_back(std::exp(-0.5 * octaves * octaves) * a);
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < scores.size(); ++i) {
        if (scores[i] >= scores[best]) best = i;  // equal scores: the larger lag wins
    }
    if (!(scores[best] > 0.0)) return std::nullopt;
    double lag = static_cast<double>(lag_min + best);
    if (best > 0 && best + 1 < scores.size()) {
        const double p = scores[best - 1];
        const double q = scores[best];
        const double r = scores[best + 1];
        const double denominator = p - 2.0 * q + r;
        // Whole lags are coarse: at 86.13 frames per second, 43 means 120.2 BPM and 44 means
        // 117.5. The parabola refines the lag by up to half a frame.
        if (denominator != 0.0) lag += std::clamp(0.5 * (p - r) / denominator, -0.5, 0.5);
    }
    return static_cast<double>(round_half_away(10.0 * 60.0 * fps / lag)) / 10.0;
}

// Pearson correlation of the chroma with both profiles rotated to each root. Candidates come in
// root order, major before minor.
std::vector<KeyCandidate> key_candidates(const std::array<double, 12>& c) {
    const double c_mean = std::accumulate(c.begin(), c.end(), 0.0) / 12.0;
    std::vector<KeyCandidate> candidates;
    for (std::size_t root = 0; root < 12; ++root) {
        for (const bool minor : {false, true}) {
            const auto& profile = minor ? minor_profile : major_profile;
            const double p_mean = std::accumulate(profile.begin(), profile.end(), 0.0) / 12.0;
            double cross = 0.0;
            double c_square = 0.0;
            double p_square = 0.0;
            for (std::size_t j = 0; j < 12; ++j) {
                // Adding 12 first keeps the unsigned index from wrapping: for root G (7) and note
                // D (2) it gives 7, the fifth.
                const double p = profile[(j + 12 - root) % 12];
                cross += (c[j] - c_mean) * (p - p_mean);
                c_square += (c[j] - c_mean) * (c[j] - c_mean);
                p_square += (p - p_mean) * (p - p_mean);
            }
            const double score = cross / std::sqrt(c_square * p_square);
            // Twelve equal chroma values have no variance and give 0/0; dropping NaN also keeps
            // the later sort's ordering valid.
            if (!std::isfinite(score)) continue;
            candidates.push_back({score, std::string(pitch_names[root]) + (minor ? " minor" : " major")});
        }
    }
    return candidates;
}

std::optional<std::string> estimate_key(const std::array<double, 12>& chroma) {
    const double largest = std::max(*std::max_element(chroma.begin(), chroma.end()), 0.0);
    if (!(largest > 0.0)) return std::nullopt;
    std::array<double, 12> normalised{};
    for (std::size_t j = 0; j < 12; ++j) {
        normalised[j] = chroma[j] / largest;
        // Pitch classes under a fifth of the strongest count as silence, so weak leakage does not
        // sway the correlation.
        if (normalised[j] < 0.2) normalised[j] = 0.0;
    }
    auto candidates = key_candidates(normalised);
    // Stable, so equal scores keep the candidate order and the result is repeatable.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const KeyCandidate& a, const KeyCandidate& b) { return a.score > b.score; });
    if (candidates.empty()) return std::nullopt;
    if (candidates.size() == 1) return candidates[0].name;
    return candidates[0].name + ", " + candidates[1].name;
}

// Owns its analyzer by value. The estimates are made only after pop() gives an empty result, since
// both need the whole stream.
MusicResult run_music_analysis(BlockQueue& queue, MusicAnalyzer analyzer) {
    // At the priority of the analysis that started it, as the loudness worker.
    while (auto block = queue.pop()) analyzer.add(**block);
    return analyzer.finish();
}

}  // namespace tolvane::engine::analytics
