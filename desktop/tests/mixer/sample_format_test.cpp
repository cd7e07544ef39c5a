/*
 * Checks how float mix values become device samples, how block peaks reach the meters, and what
 * silence is in unsigned formats. A table helper adds each value to the format's own silence, so
 * one row covers scale, limits and midpoint together, while a second group starts from loud
 * samples to reach saturation. The peak test runs conversion, peak measuring, meter merging and
 * float clamping in sequence on one small mix.
 */
#include "engine/playback/sample_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/playback/output_stage.hpp"

namespace tolvane::engine::playback {
namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Each row: a mix value added to the format's silence, and the device sample expected.
template <class Format>
void check(const std::vector<std::pair<float, typename Format::Sample>>& rows) {
    for (const auto& [x, expected] : rows) {
        EXPECT_EQ(Format::mix_into_sample(Format::silence, x), expected)
            << platform::audio::sample_format_name(Format::format) << " x=" << x;
    }
}

TEST(SampleFormat, ConversionFromSilenceGoldenTable) {
    // Scaling truncates toward zero: 0.5 * 127 = 63.5 gives 63. The value is limited to -1..1, so
    // -inf gives -127 rather than -128, and NaN adds nothing.
    check<FormatI8>({{0.0f, 0}, {1.0f, 127}, {-1.0f, -127}, {0.5f, 63}, {2.0f, 127}, {nan, 0}, {-inf, -127}});
    check<FormatU8>({{0.0f, 128}, {1.0f, 255}, {-1.0f, 1}, {0.5f, 191}, {nan, 128}});
    check<FormatI16>({{1.5f, 32767}, {-1.5f, -32767}, {0.5f, 16383}, {-0.5f, -16383}, {inf, 32767}, {nan, 0}});
    check<FormatU16>({{0.0f, 32768}, {1.0f, 65535}, {-1.0f, 1}, {nan, 32768}});
    check<FormatI24>({{1.0f, 8388607}, {-1.0f, -8388607}, {0.25f, 2097151}, {nan, 0}});
    check<FormatU24>({{0.0f, 8388608}, {1.0f, 16777215}, {-1.0f, 1}});
    // Full scale here is 2^31, unlike the narrower formats: 0.5 gives 2^30, -1.0 reaches the
    // type's minimum, and 1.0 has to saturate at 2^31 - 1.
    check<FormatI32>({{1.0f, 2147483647}, {-1.0f, std::numeric_limits<std::int32_t>::min()}, {0.5f, 1073741824}});
    check<FormatU32>({{1.0f, 4294967295u}, {-1.0f, 0u}, {0.0f, 2147483648u}});
    check<FormatI64>({{1.0f, std::numeric_limits<std::int64_t>::max()}, {-1.0f, std::numeric_limits<std::int64_t>::min()},
                      {0.5f, std::int64_t{1} << 62}});
    check<FormatU64>({{1.0f, std::numeric_limits<std::uint64_t>::max()}, {-1.0f, 0u}, {0.0f, std::uint64_t{1} << 63}});
    check<FormatF32>({{2.0f, 2.0f}, {-0.25f, -0.25f}});
    check<FormatF64>({{0.1f, static_cast<double>(0.1f)}});
}

TEST(SampleFormat, AddsIntoAnExistingSampleWithSaturation) {
    EXPECT_EQ(FormatI16::mix_into_sample(32000, 0.5f), 32767);
    // The sum may reach -32768 although a lone -1.0 stops at -32767: -32768 - 32767 is held at the
    // type's minimum.
    EXPECT_EQ(FormatI16::mix_into_sample(-32768, -1.0f), -32768);
    EXPECT_EQ(FormatU8::mix_into_sample(250, 1.0f), 255);
    EXPECT_EQ(FormatU8::mix_into_sample(5, -1.0f), 0);
    EXPECT_EQ(FormatI8::mix_into_sample(100, 0.5f), 127);
    EXPECT_EQ(FormatU32::mix_into_sample(4294967295u, 1.0f), 4294967295u);
    EXPECT_EQ(FormatI64::mix_into_sample(std::numeric_limits<std::int64_t>::max(), 1.0f),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(FormatU64::mix_into_sample(std::numeric_limits<std::uint64_t>::max(), 1.0f),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(FormatI24::mix_into_sample(8388000, 1.0f), 8388607);
}

TEST(SampleFormat, FloatClampAndPeaksSeeTheUnclampedMix) {
    // Two interleaved channels: channel 0 holds 2.0 and NaN, channel 1 holds -0.5 and 0.25, so the
    // absolute peaks are 2.0 and 0.5.
    std::vector<float> mix{2.0f, -0.5f, nan, 0.25f};
    std::vector<double> device(4, 0.0);
    convert_mix<FormatF64>(device, mix);
    std::vector<float> peaks(2);
    measure_block_peaks(mix, 2, peaks);
    EXPECT_EQ(peaks[0], 2.0f);
    EXPECT_EQ(peaks[1], 0.5f);  // NaN leaves the peak alone
    PeakMeters meters(2);
    // A meter word holds the bits of a float. Non-negative floats order the same way as their
    // bits, so the larger word is also the larger peak.
    meters[1].store(std::bit_cast<std::uint32_t>(0.75f));
    merge_peaks(peaks, meters);
    EXPECT_EQ(meters.take(0), 2.0f);
    EXPECT_EQ(meters.take(1), 0.75f);  // the larger word stays
    EXPECT_EQ(meters.take(1), 0.0f);   // a read resets
    clamp_float_device<FormatF64>(device);
    EXPECT_EQ(device, (std::vector<double>{1.0, -0.5, 0.0, 0.25}));
}

TEST(SampleFormat, SilenceFillUsesTheMidpointOfUnsignedFormats) {
    std::vector<std::uint16_t> u16(3, 7);
    // The buffers start at 7 so that a sample the fill skipped would show.
    fill_silence<FormatU16>(u16);
    EXPECT_EQ(u16, (std::vector<std::uint16_t>(3, 0x8000)));
    std::vector<std::uint32_t> u24(2, 7);
    fill_silence<FormatU24>(u24);
    EXPECT_EQ(u24, (std::vector<std::uint32_t>(2, 0x800000)));
    std::vector<std::uint64_t> u64(1, 7);
    fill_silence<FormatU64>(u64);
    EXPECT_EQ(u64[0], 0x8000000000000000ull);
}

}  // namespace
}  // namespace tolvane::engine::playback
