// Integrated loudness: the standard's test signals at three rates, the meter's own rules (steps,
// weights, gates) and independence from how the audio is cut into blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/analytics/loudness.hpp"
#include "signals.hpp"

using namespace tolvane::engine::analytics;
using analytics_test::Segment;
using analytics_test::sine_segments;

namespace {

// Builds a fresh meter for each call, so no filter state or finished block carries over between
// readings. With block_frames at 0 the signal goes in as one call; otherwise it is cut into blocks
// of whole frames, the last of which may be shorter.
double measure(std::uint32_t channels, std::uint32_t rate, std::span<const float> samples, std::size_t block_frames = 0) {
    auto meter = make_loudness_meter(channels, rate, true_peak_filter_bank(channels, rate));
    if (block_frames == 0) {
        loudness_measure(meter, samples);
    } else {
        // Samples are interleaved, so a stereo block of 1000 frames advances by 2000 samples. A
        // cut inside a frame would shift the channels of the rest.
        for (std::size_t at = 0; at < samples.size(); at += block_frames * channels) {
            loudness_measure(meter, samples.subspan(at, std::min(block_frames * channels, samples.size() - at)));
        }
    }
    return loudness_integrated(meter);
}

struct StandardCase {
    const char* name;
    std::uint32_t channels;
    std::vector<Segment> segments;
    // Decibels added to the segment level by channel index; channels past its end get 0, so an
    // empty list means equal channels.
    std::vector<double> channel_offsets;
    double expected;
};

// In case 3 the -36 parts hold about 0.05 of the loud part's energy, so the ungated mean is near
// -24.2 and the relative gate near -34.2: they drop out and -23 remains. In case 4 the -72 parts
// already fall to the absolute gate at -70.
const std::vector<StandardCase> standard_cases = {
    {"case 1: -23 dBFS", 2, {{20, -23}}, {}, -23.0},
    {"case 2: -33 dBFS", 2, {{20, -33}}, {}, -33.0},
    {"case 3: -36/-23/-36", 2, {{10, -36}, {60, -23}, {10, -36}}, {}, -23.0},
    {"case 4: -72/-36/-23/-36/-72", 2, {{10, -72}, {10, -36}, {60, -23}, {10, -36}, {10, -72}}, {}, -23.0},
    {"case 5: -26/-20/-26", 2, {{20, -26}, {20.1, -20}, {20, -26}}, {}, -23.0},
    // L R C Ls Rs at -28, -28, -24, -30, -30 dBFS.
    {"case 6: 5.0", 5, {{20, -28}}, {0.0, 0.0, 4.0, -2.0, -2.0}, -23.0},
};

}  // namespace

TEST(Loudness, StandardSignalsReadWithinATenthOfALoudnessUnit) {
    for (const std::uint32_t rate : {44100u, 48000u, 96000u}) {
        for (const auto& c : standard_cases) {
            const auto samples = sine_segments(rate, c.channels, c.segments, c.channel_offsets);
            EXPECT_NEAR(measure(c.channels, rate, samples), c.expected, 0.1) << c.name << " at " << rate << " Hz";
        }
    }
}

TEST(Loudness, FullScaleSineAndTwentyDecibelsDown) {
    const Segment full[] = {{5, 0.0}};
    // A sine's mean square is half its squared peak, hence -3.01 for one channel. Two equal
    // channels add their energies, which gives the 3.01 back below.
    EXPECT_NEAR(measure(1, 48000, sine_segments(48000, 1, full, {}, 997.0)), -3.01, 0.01);
    const Segment down[] = {{5, -20.0}};
    EXPECT_NEAR(measure(2, 48000, sine_segments(48000, 2, down, {}, 997.0)), -20.0, 0.05);
}

TEST(Loudness, TooShortOrSilentGivesMinusInfinity) {
    // 0.39 s is 18720 frames, short of the 19200 that four steps need, so no gating block
    // completes. The silence further down is long enough, but its energy lies under the absolute
    // gate.
    const Segment short_tone[] = {{0.39, -10.0}};
    EXPECT_EQ(measure(2, 48000, sine_segments(48000, 2, short_tone)), -std::numeric_limits<double>::infinity());
    const std::vector<float> silence(48000 * 2 * 3, 0.0f);
    EXPECT_EQ(measure(2, 48000, silence), -std::numeric_limits<double>::infinity());
}

TEST(Loudness, StepsAreATenthOfASecondInWholeFrames) {
    // 11025 / 10 is 1102.5, which rounds up to 1103; the other two rates divide evenly.
    for (const auto& [rate, frames] : {std::pair{48000u, 4800u}, {44100u, 4410u}, {11025u, 1103u}}) {
        EXPECT_EQ(make_loudness_meter(1, rate, true_peak_filter_bank(1, rate)).step_frames, frames) << rate;
    }
    // 4412 frames at 11025 Hz are four steps exactly: the first gating block.
    const Segment tone[] = {{4412.0 / 11025.0, -10.0}};
    auto meter = make_loudness_meter(1, 11025, true_peak_filter_bank(1, 11025));
    const auto samples = sine_segments(11025, 1, tone, {}, 997.0);
    loudness_measure(meter, std::span(samples).first(4411));
    EXPECT_TRUE(meter.block_energies.empty());
    loudness_measure(meter, std::span(samples).subspan(4411));
    EXPECT_EQ(meter.block_energies.size(), 1u);
}

TEST(Loudness, ChannelWeightsByCount) {
    using W = std::vector<double>;
    EXPECT_EQ(loudness_channel_weights(1), (W{1.0}));
    EXPECT_EQ(loudness_channel_weights(2), (W{1.0, 1.0}));
    EXPECT_EQ(loudness_channel_weights(3), (W{1.0, 1.0, 1.0}));
    // An index has no fixed role: index 2 is a surround here but a front channel with three or
    // five, and index 3 turns from a surround into the unweighted LFE at six.
    EXPECT_EQ(loudness_channel_weights(4), (W{1.0, 1.0, 1.41, 1.41}));
    EXPECT_EQ(loudness_channel_weights(5), (W{1.0, 1.0, 1.0, 1.41, 1.41}));
    EXPECT_EQ(loudness_channel_weights(6), (W{1.0, 1.0, 1.0, 0.0, 1.41, 1.41}));
    EXPECT_EQ(loudness_channel_weights(8), (W{1.0, 1.0, 1.0, 0.0, 1.41, 1.41, 0.0, 0.0}));
}

TEST(Loudness, FivePointOneMeasuresTheSignalByItsChannel) {
    const Segment tone[] = {{3, -20.0}};
    const auto mono = sine_segments(48000, 1, tone);
    // Puts the tone in one channel and leaves the others silent, so readings differ only by that
    // channel's weight. A weight of 1.41 raises the reading by about 1.49.
    const auto in_channel = [&](std::size_t channel, std::size_t channels) {
        std::vector<float> out(mono.size() * channels, 0.0f);
        for (std::size_t i = 0; i < mono.size(); ++i) out[i * channels + channel] = mono[i];
        return measure(static_cast<std::uint32_t>(channels), 48000, out);
    };
    const double front = in_channel(0, 6);
    EXPECT_EQ(in_channel(3, 6), -std::numeric_limits<double>::infinity()) << "LFE is not measured";
    EXPECT_NEAR(in_channel(4, 6) - front, 10.0 * std::log10(1.41), 1e-6);
    EXPECT_NEAR(in_channel(5, 6) - front, 10.0 * std::log10(1.41), 1e-6);
    EXPECT_EQ(in_channel(6, 8), -std::numeric_limits<double>::infinity()) << "beyond the sixth";
    EXPECT_NEAR(in_channel(2, 4) - front, 10.0 * std::log10(1.41), 1e-6);
    EXPECT_NEAR(in_channel(2, 5), front, 1e-6);
}

TEST(Loudness, GatesLetABlockEqualToTheThresholdPass) {
    auto meter = make_loudness_meter(1, 48000, true_peak_filter_bank(1, 48000));
    // Relative threshold: 0.1 × mean(1, 0.2, x) with x chosen so that x equals it exactly.
    const double x = 0.1 * (1.0 + 0.2) / (3.0 - 0.1);
    meter.block_energies = {1.0, 0.2, x};
    const double mean_threshold = 0.1 * ((1.0 + 0.2 + x) / 3.0);
    ASSERT_EQ(x, mean_threshold) << "the case needs an exact tie";
    // x is about 0.0414. If the tie were dropped, the mean would be 0.6 instead of 0.414 and the
    // result about -2.9 instead of -4.5.
    EXPECT_DOUBLE_EQ(loudness_integrated(meter), 10.0 * std::log10((1.0 + 0.2 + x) / 3.0) - 0.691);
    // The absolute gate: a steady step energy equal to it keeps the block.
    auto steady = make_loudness_meter(1, 48000, true_peak_filter_bank(1, 48000));
    steady.steps_done = 3;
    const double gate = 1.1724653045822981e-7;
    double v = gate * 4800;
    // The tie must hold to the last bit, so the sum is rounded step by step, and v is then nudged
    // one representable value at a time until the quotient equals the gate. The limit of 64 ends
    // the search; the assertion catches a miss.
    const auto block = [](double e) { return (((0.0 + e) + e) + e + e) / (4.0 * 4800); };
    for (int i = 0; i < 64 && block(v) != gate; ++i) v = std::nextafter(v, block(v) < gate ? 1.0 : 0.0);
    ASSERT_EQ(block(v), gate);
    // Sets the meter one sample before the end of its fourth step, with energy v in each step. The
    // zero sample then closes the step without adding energy.
    steady.recent_steps = {0.0, v, v, v};
    steady.channel_sums[0] = v;
    steady.step_position = 4800 - 1;
    const float one_sample[] = {0.0f};
    loudness_measure(steady, one_sample);
    EXPECT_EQ(steady.block_energies.size(), 1u);
}

TEST(Loudness, BlockSizesOfWholeFramesDoNotChangeTheResult) {
    const Segment segments[] = {{3, -30}, {4, -12}, {2, -40}};
    const auto samples = sine_segments(44100, 2, segments, {}, 440.0);
    const double whole = measure(2, 44100, samples);
    // The sizes cover a single frame, a tenth of the 4410-frame step, a size that does not divide
    // it, the step itself and a block spanning several steps.
    for (const std::size_t frames : {1u, 441u, 1000u, 4410u, 65536u / 2}) {
        EXPECT_NEAR(measure(2, 44100, samples, frames), whole, 1e-9) << frames << " frames per block";
    }
}
