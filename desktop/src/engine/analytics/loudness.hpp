#pragma once
// Integrated (gated) loudness of one file, BS.1770 style: a K-weighting filter designed for the
// file's rate and merged into one fourth-order filter, channel weights, 100 ms steps of whole
// frames, 400 ms gating blocks, an absolute gate at −70 LUFS and a relative gate 10 LU below the
// absolute-gated level. Both gates let a block equal to the threshold pass.
//
// A meter is built for one file, moved whole into the loudness worker and fed every block in
// order; it also feeds the file's true-peak meter. The result does not depend on how the audio is
// cut into blocks of whole frames, beyond floating-point rounding.
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/analytics/block_queue.hpp"
#include "engine/analytics/true_peak.hpp"

namespace tolvane::engine::analytics {

struct LoudnessMeter {
    std::vector<double> channel_weights;
    std::array<double, 5> numerator{};    // b0 … b4
    std::array<double, 4> denominator{};  // a1 … a4 (a0 = 1)
    std::vector<std::array<double, 4>> filter_states;  // per channel, newest first
    std::vector<double> channel_sums;
    std::uint64_t step_frames = 0;
    std::uint64_t step_position = 0;
    std::array<double, 4> recent_steps{};  // oldest first
    std::uint64_t steps_done = 0;
    std::vector<double> block_energies;
    TruePeakMeter true_peak;
};

// Weights for the interleaved channels: 4 = L R Ls Rs, 5 = L R C Ls Rs, otherwise L R C LFE Ls
// Rs with LFE and channels beyond the sixth not measured.
std::vector<double> loudness_channel_weights(std::uint32_t channels);

LoudnessMeter make_loudness_meter(std::uint32_t channels, std::uint32_t sample_rate, TruePeakMeter true_peak);

// Measures the block's whole frames and scans all of it for the true peak.
void loudness_measure(LoudnessMeter& meter, std::span<const float> samples);

// LUFS; minus infinity when no gating block passed the absolute gate.
double loudness_integrated(const LoudnessMeter& meter);

struct LoudnessResult {
    double integrated_lufs;
    float true_peak;  // linear
};

// The loudness worker's body: background priority, then every block until the queue is closed.
LoudnessResult run_loudness_analysis(LoudnessMeter meter, BlockQueue& queue);

}  // namespace tolvane::engine::analytics
