/*
 * Holds the three texts of a duration to exact strings. The two clock forms cut the fraction off
 * while the compact form rounds it, so one input can end in different tenths.
 */
#include <gtest/gtest.h>

#include "core/duration_text.hpp"

namespace {
using core::Duration;

struct Case {
    Duration d;
    const char* hms;
    const char* tenths;
    const char* compact;
};

TEST(DurationText, Table) {
    // The compact form picks its shape from the whole seconds before it rounds: 59.96 s is still
    // under a minute and prints 60.0s, and from 60 s on the fraction is dropped, so 61.96 s prints
    // 1m 1s. Zero nanoseconds leave out the decimal, yet 40 ms keeps it as 0.0s.
    const Case cases[] = {
        {{0, 0}, "00:00:00", "00:00:00.0", "0s"},
        {{0, 500'000'000}, "00:00:00", "00:00:00.5", "0.5s"},
        {{0, 40'000'000}, "00:00:00", "00:00:00.0", "0.0s"},
        {{0, 999'999'999}, "00:00:00", "00:00:00.9", "1.0s"},
        {{12, 340'000'000}, "00:00:12", "00:00:12.3", "12.3s"},
        {{45, 0}, "00:00:45", "00:00:45.0", "45s"},
        {{59, 960'000'000}, "00:00:59", "00:00:59.9", "60.0s"},
        {{60, 0}, "00:01:00", "00:01:00.0", "1m 0s"},
        {{61, 960'000'000}, "00:01:01", "00:01:01.9", "1m 1s"},
        {{75, 0}, "00:01:15", "00:01:15.0", "1m 15s"},
        {{3600, 0}, "01:00:00", "01:00:00.0", "1h 0m 0s"},
        {{3725, 500'000'000}, "01:02:05", "01:02:05.5", "1h 2m 5s"},
        {{86'400, 0}, "24:00:00", "24:00:00.0", "24h 0m 0s"},
        {{360'000, 0}, "100:00:00", "100:00:00.0", "100h 0m 0s"},
        {{123 * 3600, 0}, "123:00:00", "123:00:00.0", "123h 0m 0s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d.secs << "s " << c.d.nanos << "ns");
        EXPECT_EQ(core::format_hms(c.d), c.hms);
        EXPECT_EQ(core::format_hms_tenths(c.d), c.tenths);
        EXPECT_EQ(core::format_compact_duration(c.d), c.compact);
    }
}

TEST(DurationText, CompactTiesGoToEven) {
    // 0.25 and 0.75 are exact in binary: true ties, rounded to the even tenth.
    EXPECT_EQ(core::format_compact_duration({0, 250'000'000}), "0.2s");
    // 7.5 tenths lie midway between 7 and 8, and 8 is even.
    EXPECT_EQ(core::format_compact_duration({0, 750'000'000}), "0.8s");
    EXPECT_EQ(core::format_compact_duration({2, 250'000'000}), "2.2s");
    // 0.35 is slightly below its decimal in binary, so it rounds down.
    EXPECT_EQ(core::format_compact_duration({0, 350'000'000}), "0.3s");
}

TEST(DurationText, LargestDurationDoesNotWrap) {
    const Duration d = Duration::max_value();
    // The seconds are 2^64 - 1, which is 5124095576030431 * 3600 + 15.
    EXPECT_EQ(core::format_hms(d), "5124095576030431:00:15");
    EXPECT_EQ(core::format_compact_duration(d), "5124095576030431h 0m 15s");
}
}  // namespace
