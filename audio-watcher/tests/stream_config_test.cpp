/*
 * Checks the choice of a stream configuration from its parts up to the whole: the rate picked
 * within one range, the score of a rate, then the ranking of several ranges. The ranking cases
 * each set two ranges against each other so that one field of the comparison key decides, which
 * pins the order of the fields. They are plain calls on fixed values, with no device involved.
 */
#include "audio_watcher/stream_config.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace audio_watcher {
namespace {

struct RateCase {
    std::uint32_t wanted, lo, hi, expected;
};

// For 8000 in 44100-48000 the floor is 44100, and of the multiples only 8000 * 6 = 48000 lands
// inside. For 48000 in 88200-192000 the ratios 2, 3 and 4 all fit, and 2 wins with a score of 98.
TEST(ChooseSampleRate, PicksInsideTheRangeByTheSmallestRatio) {
    const RateCase cases[] = {
        {48000, 44100, 192000, 48000},  // inside
        {48000, 88200, 192000, 96000},  // ratio 2 up
        {44100, 48000, 48000, 48000},   // nothing fits: clamped
        {96000, 8000, 48000, 48000},    // ratio 2 down
        {48000, 8000, 32000, 24000},    // no 44.1 kHz in range: floor is the minimum
        {22050, 8000, 192000, 22050},
        {192000, 44100, 96000, 96000},
        {8000, 44100, 48000, 48000},    // below the range: ratio 6 fits, above the 44.1 kHz floor
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_sample_rate(c.wanted, c.lo, c.hi), c.expected) << c.wanted << " in " << c.lo << "-" << c.hi;
    }
}

TEST(RateFit, ScoresExactAndIntegerRatios) {
    EXPECT_EQ(rate_fit(48000, 48000), 4294967295u);
    // An exact match scores the largest 32-bit value, far above the 98 that is the best an integer
    // ratio can reach.
    EXPECT_EQ(rate_fit(96000, 48000), 98u);
    // 48000 % 44100 leaves 3900, so the ratio is not whole and scores 0. A zero rate is caught
    // before the division.
    EXPECT_EQ(rate_fit(44100, 48000), 0u);
    EXPECT_EQ(rate_fit(0, 48000), 0u);
    EXPECT_EQ(rate_fit(1, 1000), 0u);  // quotient above 100
}

SupportedConfigRange range(SampleFormat format, std::uint32_t lo, std::uint32_t hi, std::uint16_t channels = 2) {
    return {std::nullopt, lo, hi, channels, format};
}

TEST(ChooseStreamConfig, RanksByHighRateThenFormatThenFitThenChannels) {
    EXPECT_FALSE(choose_stream_config({}, 48000));

    // Both rates reach 44100, so the format decides: F32 ranks 10 against 7 for I16, and the exact
    // fit of 48000 is never weighed.
    std::vector<SupportedConfigRange> a{range(SampleFormat::F32, 44100, 44100), range(SampleFormat::I16, 48000, 48000)};
    auto choice = choose_stream_config(a, 48000);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->range.sample_format, SampleFormat::F32);
    EXPECT_EQ(choice->sample_rate, 44100u);

    // Here F32 stops at 32000, below 44100, and loses on that field before the formats are
    // compared.
    std::vector<SupportedConfigRange> b{range(SampleFormat::F32, 32000, 32000), range(SampleFormat::I16, 44100, 44100)};
    choice = choose_stream_config(b, 48000);
    EXPECT_EQ(choice->range.sample_format, SampleFormat::I16);
    EXPECT_EQ(choice->sample_rate, 44100u);

    std::vector<SupportedConfigRange> c{range(SampleFormat::F32, 48000, 48000, 2), range(SampleFormat::F32, 48000, 48000, 8)};
    EXPECT_EQ(choose_stream_config(c, 48000)->range.channels, 8);

    // Equal keys: the later range wins.
    std::vector<SupportedConfigRange> d{{std::nullopt, 48000, 48000, 2, SampleFormat::I16},
                                        {platform::audio::BufferSizeRange{64, 4096}, 48000, 48000, 2, SampleFormat::I16}};
    // The buffer size is not part of the key, so it shows which of the two otherwise equal ranges
    // was taken.
    EXPECT_TRUE(choose_stream_config(d, 48000)->range.buffer_size.has_value());
}

TEST(ChooseStreamConfig, PrefersAPlayableRangeOverAHigherRateDsdRange) {
    // The DSD range can give 48000 and I16 only 32000, so the rate alone would favour DSD; the
    // playable field is compared first and decides for I16.
    std::vector<SupportedConfigRange> mixed{range(SampleFormat::DsdU8, 44100, 352800), range(SampleFormat::I16, 32000, 32000)};
    EXPECT_EQ(choose_stream_config(mixed, 48000)->range.sample_format, SampleFormat::I16);
    // Only DSD: one is still chosen; the device open refuses it by name.
    std::vector<SupportedConfigRange> dsd{range(SampleFormat::DsdU32, 44100, 352800)};
    EXPECT_EQ(choose_stream_config(dsd, 48000)->range.sample_format, SampleFormat::DsdU32);
}

}  // namespace
}  // namespace audio_watcher
