// True peak: inter-sample peaks of the standard's sines and of pulses near the top of the band, the
// meter's factor by rate, the step overshoot, and independence from how the signal is split.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/analytics/true_peak.hpp"
#include "signals.hpp"

using namespace tolvane::engine::analytics;

namespace {

double dbtp(std::uint32_t rate, std::size_t channels, std::span<const float> samples, std::size_t block_frames = 0) {
    auto meter = true_peak_filter_bank(channels, rate);
    if (block_frames == 0) {
        true_peak_scan(meter, samples);
    } else {
        for (std::size_t at = 0; at < samples.size(); at += block_frames * channels) {
            true_peak_scan(meter, samples.subspan(at, std::min(block_frames * channels, samples.size() - at)));
        }
    }
    return true_peak_dbtp(meter.peak);
}

}  // namespace

TEST(TruePeak, SinesSampledOffTheCrestReadTheirTruePeak) {
    struct Case {
        double divisor;
        double degrees;
        double amplitude;
        double expected;
    };
    // Faded in over 20 ms: a hard start would add the step's overshoot to the reading.
    const Case cases[] = {{4, 45, 0.5, -6.02}, {4, 60, 0.5, -6.02}, {6, 60, 0.5, -6.02}, {8, 67.5, 0.5, -6.02},
                          {4, 45, 1.41, 2.98}};
    for (const std::uint32_t rate : {44100u, 48000u}) {
        for (const auto& c : cases) {
            const auto mono = analytics_test::offset_sine(rate, c.divisor, c.degrees, c.amplitude, 1.0, 0.02);
            const double measured = dbtp(rate, 1, mono);
            EXPECT_LE(measured, c.expected + 0.2) << "fs/" << c.divisor << " at " << c.degrees << "°, " << rate << " Hz";
            EXPECT_GE(measured, c.expected - 0.4) << "fs/" << c.divisor << " at " << c.degrees << "°, " << rate << " Hz";
        }
    }
}

TEST(TruePeak, QuarterRateSineAtFullScaleReadsZeroAtEveryRate) {
    // Samples 45° off the crests read ±0.7071; the peak between them is exactly full scale.
    for (const std::uint32_t rate : {44100u, 48000u, 96000u, 192000u}) {
        const auto mono = analytics_test::offset_sine(rate, 4, 45, 1.0, 0.5, 0.02);
        EXPECT_NEAR(dbtp(rate, 1, mono), 0.0, 0.02) << rate;
    }
}

TEST(TruePeak, BandLimitedPulsesBetweenSamplesReadTheirCrest) {
    // A Hann-windowed sinc pulse band-limited to 15–20 kHz at 44.1 kHz, its crest of 0.5 placed
    // between two samples: program material's transients near the top of the band, where a short
    // filter at 4× read up to 0.4 dB low.
    for (const double offset : {0.5, 0.375, 0.3}) {
        for (const double cutoff : {15000.0, 18000.0, 20000.0}) {
            const double band = 2.0 * cutoff / 44100.0;
            std::vector<float> mono(4410);
            for (std::size_t i = 0; i < mono.size(); ++i) {
                const double t = static_cast<double>(i) - 2205.0 - offset;
                const double x = std::numbers::pi * band * t;
                const double window = std::abs(t) < 400.0 ? 0.5 + 0.5 * std::cos(std::numbers::pi * t / 400.0) : 0.0;
                mono[i] = static_cast<float>(0.5 * std::sin(x) / x * window);
            }
            EXPECT_NEAR(dbtp(44100, 1, mono), -6.02, 0.05) << cutoff << " Hz, " << offset << " sample";
        }
    }
}

TEST(TruePeak, OversamplingFactorByRate) {
    const auto factor = [](std::uint32_t rate) { return true_peak_filter_bank(1, rate).phases.size() + 1; };
    EXPECT_EQ(factor(44100), 8u);
    EXPECT_EQ(factor(95999), 8u);
    EXPECT_EQ(factor(96000), 4u);
    EXPECT_EQ(factor(192000), 4u);
    for (const std::uint32_t rate : {48000u, 96000u, 192000u}) {
        EXPECT_EQ(true_peak_filter_bank(1, rate).taps, 32u) << rate;
        EXPECT_NEAR(true_peak_filter_bank(1, rate).gain_bound, 2.433, 0.001) << rate;
    }
}

TEST(TruePeak, StepFromSilenceOvershootsByAboutAnEighth) {
    std::vector<float> step(4800, 0.5f);
    auto meter = true_peak_filter_bank(1, 48000);
    true_peak_scan(meter, step);
    EXPECT_NEAR(meter.peak / 0.5f, 1.138, 0.005);
}

TEST(TruePeak, SilenceAndNothingReadMinus120) {
    auto meter = true_peak_filter_bank(2, 48000);
    true_peak_scan(meter, {});
    EXPECT_EQ(meter.peak, 0.0f);
    EXPECT_EQ(true_peak_dbtp(meter.peak), -120.0);
    EXPECT_EQ(true_peak_dbtp(std::nanf("")), -120.0);
}

TEST(TruePeak, SplitIntoWholeFramesGivesTheSamePeak) {
    // A crescendo: the skip test never holds for long, so every path runs.
    std::vector<float> stereo;
    for (int i = 0; i < 20000; ++i) {
        const float gain = static_cast<float>(i) / 20000.0f;
        stereo.push_back(gain * std::sin(0.9f * static_cast<float>(i)));
        stereo.push_back(0.5f * gain * std::cos(1.7f * static_cast<float>(i)));
    }
    const double whole = dbtp(48000, 2, stereo);
    for (const std::size_t frames : {1u, 7u, 1023u, 1024u, 1025u, 5000u}) {
        EXPECT_EQ(dbtp(48000, 2, stereo, frames), whole) << frames;
    }
}

TEST(TruePeak, ChannelsAreFilteredApart) {
    // An alternating ±1 between the two channels of one frame would ring if mixed; apart, each
    // channel is a constant and reads the step overshoot of its own level only.
    std::vector<float> frames;
    for (int i = 0; i < 4800; ++i) {
        frames.push_back(0.25f);
        frames.push_back(-0.5f);
    }
    auto meter = true_peak_filter_bank(2, 48000);
    true_peak_scan(meter, frames);
    EXPECT_NEAR(meter.peak, 0.5f * 1.138f, 0.005f);
}
