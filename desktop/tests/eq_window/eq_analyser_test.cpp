// The live spectrum's analysis on synthetic tap rings (a full-scale 1 kHz sine, silence), its
// path text and the bins of the top point.
#include "ui/windows/eq/eq_analyser.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ui/windows/eq/eq_analyser_task.hpp"

namespace {

namespace eq = tolvane::ui::windows::eq;
namespace playback = tolvane::engine::playback;
using playback::SampleRing;

void push_sine(SampleRing& ring, double freq, std::size_t n, std::size_t& phase, double rate = 48000) {
    std::vector<float> block(n);
    for (auto& s : block) s = static_cast<float>(std::sin(2 * std::numbers::pi * freq * static_cast<double>(phase++) / rate));
    ASSERT_EQ(ring.push(block), n);
}

std::size_t nearest_point(double freq) {
    std::size_t best = 0;
    for (std::size_t j = 0; j < eq::spectrum_points; ++j) {
        if (std::fabs(std::log(eq::spectrum_point_frequency(j) / freq)) <
            std::fabs(std::log(eq::spectrum_point_frequency(best) / freq)))
            best = j;
    }
    return best;
}

TEST(Spectrum, TopPointBins) {
    EXPECT_EQ(eq::spectrum_point_bins(95, 48000).last, 1706u);
    EXPECT_EQ(eq::spectrum_point_bins(95, 44100).last, 1857u);
    EXPECT_EQ(eq::spectrum_point_bins(0, 48000), (eq::SpectrumBins{1, 1, false}));
    // A rate so low that a point's lower edge lies beyond the analysed range.
    EXPECT_TRUE(eq::spectrum_point_bins(95, 8000).above);
}

TEST(Spectrum, SilenceLiesOnTheBottomEdge) {
    SampleRing ring(eq::spectrum_fft_size);
    eq::SpectrumAnalyser analyser(48000);
    std::string expected = "M0 1000";
    for (int j = 0; j < 96; ++j) expected += "L" + std::to_string(static_cast<long>(std::lround(j / 95.0 * 1000))) + " 1000";
    expected += "L1000 1000Z";
    EXPECT_EQ(analyser.update(ring), expected);
    const std::vector<float> zeros(1600, 0.0f);
    ring.push(zeros);
    EXPECT_EQ(analyser.update(ring), expected);
    EXPECT_EQ(ring.available(), 0u);
}

TEST(Spectrum, SineRisesFastAndFallsSlowly) {
    SampleRing ring(playback::eq_tap_ring_values);
    eq::SpectrumAnalyser analyser(48000);
    std::size_t phase = 0;
    const std::size_t at = nearest_point(1000);
    std::vector<float> seen;
    for (int tick = 0; tick < 10; ++tick) {
        push_sine(ring, 1000, 1600, phase);
        (void)analyser.update(ring);
        seen.push_back(analyser.points()[at]);
    }
    // Once the history is full, each tick closes 35 % of the distance to about 0 dB.
    EXPECT_GT(seen.back(), -2.5f);
    EXPECT_LT(seen.back(), 0.0f);
    EXPECT_LT(analyser.points()[nearest_point(100)], -60.0f);
    EXPECT_LT(analyser.points()[nearest_point(10000)], -60.0f);
    // Without samples every point keeps 92 % of its distance to -90 dB per tick.
    const float before = analyser.points()[at];
    (void)analyser.update(ring);
    EXPECT_NEAR(analyser.points()[at], before + (-90 - before) * 0.08f, 1e-4);
    for (int tick = 0; tick < 60; ++tick) (void)analyser.update(ring);
    EXPECT_LT(analyser.points()[at], -89.0f);
}

TEST(Spectrum, FullRingUsesNewestSamplesAndConsumesAll) {
    SampleRing ring(playback::eq_tap_ring_values);
    eq::SpectrumAnalyser analyser(48000);
    std::size_t phase = 0;
    push_sine(ring, 100, 12000, phase);
    push_sine(ring, 5000, 4384, phase);  // ring full: 16384 unread
    (void)analyser.update(ring);
    EXPECT_EQ(ring.available(), 0u);
    EXPECT_GT(analyser.points()[nearest_point(5000)], analyser.points()[nearest_point(100)] + 20);
}

TEST(Spectrum, MessageIsAJsonPairPostFirst) {
    EXPECT_EQ(eq::spectrum_message("M0 1000Z", "M0 0Z"), R"(["M0 1000Z","M0 0Z"])");
}

}  // namespace
