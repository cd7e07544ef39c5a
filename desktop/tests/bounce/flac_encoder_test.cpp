// The bounce's FLAC stream, decoded by libFLAC: the samples come back, the MD5 signature and
// STREAMINFO are right, STREAMINFO is the only and last metadata block, blocks are 4096 frames.
#include <gtest/gtest.h>

#include "bounce_fixture.hpp"

namespace bounce_test {
namespace {

TEST(BounceFlac, DecodesToTheSamplesWithOnlyStreaminfo) {
    struct Case {
        std::uint64_t frames;
        std::uint32_t channels;
        std::uint32_t rate;
        std::vector<std::uint32_t> blocks;
    };
    const Case cases[] = {
        {4096, 1, 48000, {4096}},
        {4097, 2, 44100, {4096, 1}},
        {1, 2, 96000, {1}},
        {3 * 4096 + 100, 2, 48000, {4096, 4096, 4096, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.channels << " channels at " << c.rate);
        auto samples = to_24_bit(test_signal(c.rate, c.channels, c.frames, 0.9f));
        samples[0] = bounce::max_24_bit_sample;  // the extremes survive
        samples[samples.size() - 1] = -bounce::max_24_bit_sample;
        const auto bytes = flac_bytes(samples, c.channels, c.rate);

        // "fLaC", then STREAMINFO flagged as the last metadata block, then the first frame's sync code.
        ASSERT_GT(bytes.size(), 44u);
        EXPECT_EQ(std::memcmp(bytes.data(), "fLaC", 4), 0);
        EXPECT_EQ(std::to_integer<int>(bytes[4]), 0x80);
        EXPECT_EQ(std::to_integer<int>(bytes[42]), 0xff);
        EXPECT_EQ(std::to_integer<int>(bytes[43]) & 0xfe, 0xf8);

        const DecodedFlac decoded = decode_flac(bytes);
        EXPECT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.metadata_blocks, 1u);
        EXPECT_EQ(decoded.info.min_blocksize, 4096u);
        EXPECT_EQ(decoded.info.max_blocksize, 4096u);
        EXPECT_EQ(decoded.info.sample_rate, c.rate);
        EXPECT_EQ(decoded.info.channels, c.channels);
        EXPECT_EQ(decoded.info.bits_per_sample, 24u);
        EXPECT_EQ(decoded.info.total_samples, c.frames);
        EXPECT_EQ(decoded.block_sizes, c.blocks);
        EXPECT_TRUE(decoded.samples == samples);
    }
}

TEST(BounceFlac, RefusesWithTheEncodersText) {
    const std::atomic<bool> no_cancel{false};
    const std::vector<std::int32_t> fine(8, 1000);
    std::vector<std::int32_t> too_loud = fine;
    too_loud[5] = bounce::max_24_bit_sample + 1;
    struct Case {
        std::span<const std::int32_t> samples;
        std::uint32_t channels;
        std::uint32_t rate;
        const char* text;
    };
    const Case cases[] = {
        {too_loud, 2, 48000, "FLAC encoder: sample 8388608 is outside the 24-bit range"},
        {fine, 0, 48000, "FLAC encoder: FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_NUMBER_OF_CHANNELS"},
        {fine, 9, 48000, "FLAC encoder: FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_NUMBER_OF_CHANNELS"},
        {fine, 2, 0, "FLAC encoder: FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_SAMPLE_RATE"},
    };
    for (const auto& c : cases) {
        const auto result = bounce::encode_bounce_flac(c.samples, c.channels, c.rate, no_cancel);
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error(), c.text);
    }
    const std::atomic<bool> cancel{true};
    const auto cancelled = bounce::encode_bounce_flac(fine, 2, 48000, cancel);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "cancelled");
}

}  // namespace
}  // namespace bounce_test
