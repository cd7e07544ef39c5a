/*
 * Checks the synthesized metronome clicks sample by sample: length per preset and rate, ramps at
 * both ends, pitch limits, tone, level and repeatability. Expected values are worked out from the
 * synthesis formula, so a change of a constant there shows up here. Most tests run at 48000 Hz,
 * where the edge ramp is 24 samples.
 */
#include "engine/playback/click_sound.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvane::engine::playback {
namespace {

TEST(ClickSound, LengthsPerPresetAndRate) {
    struct Row {
        ClickSound preset;
        std::uint32_t rate;
        std::size_t length;
    };
    // The length is duration times rate, cut to whole samples. Wood lasts 25 ms, so 44100 Hz gives
    // 1102.5 and thus 1102. Tick lasts 6 ms: 264.6 becomes 264. A rate of 0 gives an empty click.
    const Row rows[] = {{ClickSound::Beep, 48000, 1920},     {ClickSound::Beep, 44100, 1764},
                        {ClickSound::Wood, 48000, 1200},     {ClickSound::Wood, 44100, 1102},
                        {ClickSound::Tick, 48000, 288},      {ClickSound::Tick, 44100, 264},
                        {ClickSound::FullRange, 48000, 960}, {ClickSound::FullRange, 44100, 882},
                        {ClickSound::Beep, 0, 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(synthesize_click(row.preset, 0.0, 0.0, false, row.rate).size(), row.length)
            << static_cast<int>(row.preset) << " @ " << row.rate;
    }
}

TEST(ClickSound, EdgesRampFromAndToSilence) {
    for (auto preset : {ClickSound::Beep, ClickSound::Wood, ClickSound::FullRange}) {
        const auto click = synthesize_click(preset, 0.0, 0.0, true, 48000);
        EXPECT_EQ(click.front(), 0.0f);  // sin 0
    }
    // Tick: the first noise value after one LCG step from the normal seed, times 1/C and 0.6.
    const auto tick = synthesize_click(ClickSound::Tick, 0.0, 0.0, false, 48000);
    // Unsigned arithmetic wraps at 32 bits, which the generator relies on.
    const std::uint32_t state = 625341585u * 1664525u + 1013904223u;
    // Keeps the upper 24 bits and scales them to the range from -1 up to just below 1.
    const float noise = static_cast<float>(state >> 8) * 1.1920929e-7f - 1.0f;
    const float expected_first = std::exp(-0.0f) * (1.0f / 24.0f) * 1.0f * noise * 0.6f;
    EXPECT_FLOAT_EQ(tick.front(), expected_first);
    // The last sample of every click is scaled by 1/C, so it is small.
    const auto beep = synthesize_click(ClickSound::Beep, 0.0, 0.0, true, 48000);
    EXPECT_LT(std::fabs(beep.back()), 1.0f / 24.0f + 1e-6f);
}

TEST(ClickSound, PitchDefaultsAndLimits) {
    // Passes one value for both pitch arguments, so the comparison holds whichever of the two the
    // click reads.
    auto same = [](double a, double b, ClickSound preset = ClickSound::Beep) {
        return synthesize_click(preset, a, a, false, 48000) == synthesize_click(preset, b, b, false, 48000);
    };
    // Zero, NaN and negative pitches all mean the preset's default, 1000 Hz for Beep. Positive
    // ones are clamped to 100 to 8000 Hz.
    EXPECT_TRUE(same(0.0, 1000.0));
    EXPECT_TRUE(same(std::numeric_limits<double>::quiet_NaN(), 1000.0));
    EXPECT_TRUE(same(-5.0, 1000.0));
    EXPECT_TRUE(same(50.0, 100.0));
    EXPECT_TRUE(same(12000.0, 8000.0));
    EXPECT_TRUE(same(0.0, 1800.0, ClickSound::Wood));
    EXPECT_FALSE(same(0.0, 1500.0));
    // An accented click takes its pitch from the third argument, whose default for Beep is 1500
    // Hz.
    EXPECT_TRUE(synthesize_click(ClickSound::Beep, 0.0, 0.0, true, 48000) ==
                synthesize_click(ClickSound::Beep, 0.0, 1500.0, true, 48000));
    // Tick and FullRange ignore the pitch.
    EXPECT_TRUE(same(0.0, 5000.0, ClickSound::Tick));
    EXPECT_TRUE(same(0.0, 5000.0, ClickSound::FullRange));
}

TEST(ClickSound, BeepIsAThousandHertzToneAtTheNormalAmplitude) {
    const auto click = synthesize_click(ClickSound::Beep, 0.0, 0.0, false, 48000);
    // 40 ms of 1000 Hz: 80 sign changes (the last one may fall on the final ramp).
    int crossings = 0;
    for (std::size_t i = 1; i < click.size(); ++i) crossings += (click[i - 1] < 0.0f) != (click[i] < 0.0f);
    EXPECT_NEAR(crossings, 79, 1);
    // Second crest (1.25 ms, past the edge ramp): amplitude 0.6 times the decay.
    float peak = 0.0f;
    // Samples 48 to 71 span the positive half of the second cycle, with the crest at sample 60.
    // The expected peak is 0.6 * exp(-0.075), about 0.557.
    for (std::size_t i = 48; i < 72; ++i) peak = std::max(peak, click[i]);
    EXPECT_NEAR(peak, 0.6f * std::exp(-60.0f * 0.00125f), 1e-3f);
    // Accent: louder.
    const auto accent = synthesize_click(ClickSound::Beep, 0.0, 0.0, true, 48000);
    float accent_peak = 0.0f;
    for (float v : accent) accent_peak = std::max(accent_peak, std::fabs(v));
    EXPECT_GT(accent_peak, 0.95f);
}

TEST(ClickSound, SameInputsSameSamples) {
    // The noise must start from its seed on each call. A generator that kept its state between
    // calls would make the two ticks differ.
    EXPECT_EQ(synthesize_click(ClickSound::Tick, 0.0, 0.0, true, 44100),
              synthesize_click(ClickSound::Tick, 0.0, 0.0, true, 44100));
    EXPECT_NE(synthesize_click(ClickSound::Tick, 0.0, 0.0, true, 44100),
              synthesize_click(ClickSound::Tick, 0.0, 0.0, false, 44100));
}

}  // namespace
}  // namespace tolvane::engine::playback
