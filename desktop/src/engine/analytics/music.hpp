#pragma once
// Tempo and key of one file, estimated by the analysis's second worker from the same decoded
// blocks as the loudness worker: mono mixdown, low-pass and decimation to about 11 kHz, spectral
// flux (512-point frames, hop 128) for the tempo, and a pitch-class profile (2048-point frames,
// hop 512) for the key, both decided once the file has been read to its end.
//
// An analyzer is created per file, moved into its worker and consumed; no lock. Either estimate
// may be absent (too short, silence, no tonal content); nothing here fails.
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/analytics/block_queue.hpp"
#include "engine/analytics/fft_plan.hpp"

namespace tolvane::engine::analytics {

struct Decimator {
    std::size_t factor = 1;
    std::vector<float> taps;    // 12·factor + 1, unit gain at 0 Hz
    std::vector<float> input;   // mono samples not yet consumed
    std::vector<float> output;  // decimated samples the frame analyses may still need
};

struct MusicResult {
    std::optional<double> bpm;       // a multiple of 0.1
    std::optional<std::string> key;  // "A minor, C major": the best name first
    friend bool operator==(const MusicResult&, const MusicResult&) = default;
};

struct KeyCandidate {
    double score = 0.0;  // correlation coefficient
    std::string name;    // "C major", "F# minor"
};

class MusicAnalyzer {
public:
    MusicAnalyzer(std::uint32_t channels, std::uint32_t sample_rate);

    // Adds a block of interleaved samples; a trailing partial frame is ignored.
    void add(std::span<const float> samples);
    MusicResult finish() const;

    const std::vector<float>& onset_envelope() const noexcept { return onset_envelope_; }
    const std::array<double, 12>& chroma() const noexcept { return chroma_; }
    double analysis_rate() const noexcept { return analysis_rate_; }
    const Decimator& decimator() const noexcept { return decimator_; }

private:
    void decimate();
    void onset_frame(const float* samples);
    void chroma_frame(const float* samples);

    std::size_t channels_;
    Decimator decimator_;
    WindowedFft onset_fft_;
    std::vector<float> previous_magnitudes_;
    std::vector<float> onset_envelope_;
    WindowedFft chroma_fft_;
    double analysis_rate_;
    std::size_t onset_position_ = 0;
    std::size_t chroma_position_ = 0;
    std::array<double, 12> chroma_{};
};

// Tempo from an onset envelope at `frames_per_second` onset frames per second.
std::optional<double> estimate_tempo(std::span<const float> onset_envelope, double frames_per_second);

// Up to 24 candidates (C major, C minor, C# major, … B minor) for a chroma normalised to its
// largest value; candidates whose score is not finite are left out.
std::vector<KeyCandidate> key_candidates(const std::array<double, 12>& normalised_chroma);

// The key text from raw chroma sums: none for silence or a flat profile.
std::optional<std::string> estimate_key(const std::array<double, 12>& chroma);

// The music worker's body: background priority, every block until the queue is closed, then the
// estimates.
MusicResult run_music_analysis(BlockQueue& queue, MusicAnalyzer analyzer);

}  // namespace tolvane::engine::analytics
