// The bounce's FLAC stream, decoded by libFLAC: the samples come back, the MD5 signature and
// STREAMINFO are right, STREAMINFO is the only and last metadata block, blocks are 4096 frames.
#include <gtest/gtest.h>

#include <algorithm>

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
        {0, 2, 48000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.channels << " channels at " << c.rate);
        auto samples = to_24_bit(test_signal(c.rate, c.channels, c.frames, 0.9f));
        if (!samples.empty()) {
            samples[0] = bounce::max_24_bit_sample;  // the extremes survive
            samples[samples.size() - 1] = -bounce::max_24_bit_sample;
        }
        const auto bytes = flac_bytes(samples, c.channels, c.rate);

        // "fLaC", then STREAMINFO flagged as the last metadata block, then the first frame's sync
        // code (no frame at all for no samples).
        ASSERT_GE(bytes.size(), c.frames == 0 ? 42u : 44u);
        EXPECT_EQ(std::memcmp(bytes.data(), "fLaC", 4), 0);
        EXPECT_EQ(std::to_integer<int>(bytes[4]), 0x80);
        if (c.frames == 0) {
            EXPECT_EQ(bytes.size(), 42u);
        } else {
            EXPECT_EQ(std::to_integer<int>(bytes[42]), 0xff);
            EXPECT_EQ(std::to_integer<int>(bytes[43]) & 0xfe, 0xf8);
        }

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

// Full-scale white noise has no shorter coding than the samples themselves: the longest stream a
// render can give, and it still fits the room reserved before encoding (3 bytes a sample and a
// little per frame), so the buffer is never regrown.
TEST(BounceFlac, WhiteNoiseFitsTheReservedBuffer) {
    for (const std::uint32_t channels : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        constexpr std::uint64_t frames = 5 * 4096 + 7;
        std::vector<std::int32_t> samples(frames * channels);
        std::uint32_t state = 99;
        for (auto& v : samples) {
            state = state * 1664525u + 1013904223u;
            v = static_cast<std::int32_t>(state >> 8) - 8388608;
            v = std::clamp(v, -bounce::max_24_bit_sample, bounce::max_24_bit_sample);
        }
        const std::atomic<bool> no_cancel{false};
        const auto bytes = bounce::encode_bounce_flac(samples, channels, 48000, no_cancel);
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_GT(bytes->size(), samples.size() * 3);  // coded verbatim: nothing shorter exists
        EXPECT_LE(bytes->capacity(), 4096 + 6 * 64 + samples.size() * 3);
        const DecodedFlac decoded = decode_flac(*bytes);
        EXPECT_TRUE(decoded.ok);
        EXPECT_TRUE(decoded.samples == samples);
    }
}

TEST(BounceFlac, RefusesWithTheEncodersText) {
    const std::atomic<bool> no_cancel{false};
    const std::vector<std::int32_t> fine(8, 1000);
    std::vector<std::int32_t> too_loud = fine;
    too_loud[5] = bounce::max_24_bit_sample + 1;
    std::vector<std::int32_t> too_quiet = fine;
    too_quiet[6] = -bounce::max_24_bit_sample - 1;
    struct Case {
        std::span<const std::int32_t> samples;
        std::uint32_t channels;
        std::uint32_t rate;
        const char* text;
    };
    const Case cases[] = {
        {too_loud, 2, 48000, "FLAC encoder: sample 8388608 is outside the 24-bit range"},
        {too_quiet, 1, 48000, "FLAC encoder: sample -8388608 is outside the 24-bit range"},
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
