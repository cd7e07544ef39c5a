// Tempo and key: clicks, a sine, a triad, silence and short files; the decimator and the
// independence from block sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/analytics/music.hpp"

using namespace tolvane::engine::analytics;

namespace {

MusicResult analyse(std::uint32_t channels, std::uint32_t rate, std::span<const float> samples, std::size_t block_frames = 32768) {
    MusicAnalyzer analyzer(channels, rate);
    if (channels == 0) {
        analyzer.add(samples);
        return analyzer.finish();
    }
    for (std::size_t at = 0; at < samples.size(); at += block_frames * channels) {
        analyzer.add(samples.subspan(at, std::min(block_frames * channels, samples.size() - at)));
    }
    return analyzer.finish();
}

std::vector<float> tones(std::uint32_t rate, double seconds, std::initializer_list<double> frequencies) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double v = 0.0;
        for (const double f : frequencies) v += 0.3 * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / rate);
        out[i] = static_cast<float>(v);
    }
    return out;
}

std::vector<float> clicks(std::uint32_t rate, double seconds, double every) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate), 0.0f);
    for (double t = 0.0; t < seconds; t += every) {
        const auto at = static_cast<std::size_t>(t * rate);
        for (std::size_t i = 0; i < 64 && at + i < out.size(); ++i) out[at + i] = (i % 2 ? -0.8f : 0.8f);
    }
    return out;
}

}  // namespace

TEST(Music, ClicksEveryHalfSecondAreOneHundredTwentyBeatsPerMinute) {
    const auto result = analyse(1, 44100, clicks(44100, 10.0, 0.5));
    ASSERT_TRUE(result.bpm);
    EXPECT_NEAR(*result.bpm, 120.0, 0.2);
    EXPECT_NEAR(*result.bpm * 10.0, std::round(*result.bpm * 10.0), 1e-9) << "a multiple of 0.1";
}

TEST(Music, KeysOfASineAndATriad) {
    // A pure sine leaves the two A keys on top. Their order depends on float rounding noise (about
    // -130 dB): away from the tone its spectral peaks get full contrast weight and lift A# and B
    // enough to put A major first; a noise-free spectrum gives A minor first (see the next test).
    const auto sine_key = analyse(1, 44100, tones(44100, 8.0, {440.0})).key;
    EXPECT_TRUE(sine_key == "A minor, A major" || sine_key == "A major, A minor") << *sine_key;
    const auto triad = tones(44100, 8.0, {261.63, 329.63, 392.0});
    EXPECT_EQ(analyse(1, 44100, triad).key, "C major, C minor");
}

TEST(Music, KeyOfALoneToneWithItsSubharmonicCredits) {
    // A 440 Hz peak credits A as itself and as the 2nd and 4th harmonic of lower A's (1 + 0.6 +
    // 0.216) and D as the 3rd harmonic of 146.7 Hz (0.36, 0.02 semitone off): 0.194 of A, which
    // the 0.2 floor removes, leaving A alone.
    const double s = 12.0 * std::log2(440.0 / 3.0 / 440.0);
    const double d_credit = 0.36 * (1.0 - std::fabs(s - std::round(s)));
    EXPECT_NEAR(d_credit / (1.0 + 0.6 + 0.216), 0.194, 0.001);
    std::array<double, 12> chroma{};
    chroma[9] = 1.0 + 0.6 + 0.216;
    chroma[2] = d_credit;
    EXPECT_EQ(estimate_key(chroma), "A minor, A major");
    std::array<double, 12> normalised{};
    normalised[9] = 1.0;
    double a_minor = 0.0, a_major = 0.0;
    const auto candidates = key_candidates(normalised);
    EXPECT_EQ(candidates.size(), 24u);
    EXPECT_EQ(candidates[0].name, "C major");
    EXPECT_EQ(candidates[23].name, "B minor");
    for (const auto& candidate : candidates) {
        if (candidate.name == "A minor") a_minor = candidate.score;
        if (candidate.name == "A major") a_major = candidate.score;
    }
    EXPECT_NEAR(a_minor, 0.745, 0.001);
    EXPECT_NEAR(a_major, 0.736, 0.001);
}

TEST(Music, SilenceShortFilesAndFlatProfilesGiveNoEstimate) {
    EXPECT_EQ(analyse(2, 48000, std::vector<float>(48000 * 2 * 10, 0.0f)), MusicResult{});
    const auto short_clicks = analyse(1, 44100, clicks(44100, 6.0, 0.5));
    EXPECT_FALSE(short_clicks.bpm) << "fewer than six seconds of onset frames";
    const auto short_tone = analyse(1, 44100, tones(44100, 3.0, {440.0}));
    EXPECT_FALSE(short_tone.bpm);
    EXPECT_TRUE(short_tone.key);
    EXPECT_TRUE(key_candidates({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}).empty());
    EXPECT_EQ(analyse(0, 44100, tones(44100, 8.0, {440.0})), MusicResult{});
}

TEST(Music, DecimationByRate) {
    for (const auto& [rate, factor, analysis_rate] :
         {std::tuple{44100u, 4u, 11025.0}, {48000u, 4u, 12000.0}, {22050u, 2u, 11025.0}, {96000u, 9u, 96000.0 / 9},
          {8000u, 1u, 8000.0}, {16000u, 1u, 16000.0}}) {
        const MusicAnalyzer analyzer(1, rate);
        EXPECT_EQ(analyzer.decimator().factor, factor) << rate;
        EXPECT_EQ(analyzer.decimator().taps.size(), 12 * factor + 1) << rate;
        EXPECT_DOUBLE_EQ(analyzer.analysis_rate(), analysis_rate) << rate;
        double sum = 0.0;
        for (const float tap : analyzer.decimator().taps) sum += tap;
        EXPECT_NEAR(sum, 1.0, 1e-5) << "unit gain at 0 Hz";
    }
}

TEST(Music, TempoOfAnOnsetTrainWithinTheLagRange) {
    // At 44.1 kHz the lags run from 26 to 86 onset frames (about 199 to 60 BPM).
    const double fps = 11025.0 / 128.0;
    std::vector<float> envelope(1000, 0.0f);
    for (std::size_t i = 0; i < envelope.size(); i += 40) envelope[i] = 1.0f;
    const auto bpm = estimate_tempo(envelope, fps);
    ASSERT_TRUE(bpm);
    EXPECT_NEAR(*bpm, 60.0 * fps / 40.0, 0.1);
    EXPECT_GE(*bpm, 60.0);
    EXPECT_LE(*bpm, 200.0);
    EXPECT_FALSE(estimate_tempo(std::vector<float>(1000, 0.0f), fps));
}

TEST(Music, BlockSizesOfWholeFramesDoNotChangeTheResult) {
    std::vector<float> stereo;
    const auto left = clicks(44100, 8.0, 0.45);
    const auto right = tones(44100, 8.0, {329.63});
    for (std::size_t i = 0; i < left.size(); ++i) {
        stereo.push_back(left[i]);
        stereo.push_back(right[i]);
    }
    const auto whole = analyse(2, 44100, stereo, left.size());
    EXPECT_TRUE(whole.bpm);
    for (const std::size_t frames : {1000u, 4096u, 32768u}) EXPECT_EQ(analyse(2, 44100, stereo, frames), whole) << frames;
}
