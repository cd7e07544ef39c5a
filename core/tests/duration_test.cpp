/*
 * Pins how core::Duration, whole seconds plus nanoseconds, behaves where a conversion or a sum
 * would leave its range: it stops at zero or at max_value() instead of wrapping.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/duration.hpp"

namespace {
using core::Duration;

TEST(Duration, FromSecondsF64ClampsAndRounds) {
    EXPECT_EQ(Duration::from_secs_f64(1.5), (Duration{1, 500'000'000}));
    EXPECT_EQ(Duration::from_secs_f64(0.9999999996), (Duration{1, 0}));  // rounding carries into seconds
    EXPECT_EQ(Duration::from_secs_f64(-2.0), Duration{});
    EXPECT_EQ(Duration::from_secs_f64(std::nan("")), Duration{});
    EXPECT_EQ(Duration::from_secs_f64(std::numeric_limits<double>::infinity()), Duration::max_value());
    EXPECT_DOUBLE_EQ(Duration::from_secs_f64(12.25).as_secs_f64(), 12.25);
}

TEST(Duration, ArithmeticSaturates) {
    const Duration a{1, 800'000'000};
    const Duration b{0, 300'000'000};
    EXPECT_EQ(a.saturating_add(b), (Duration{2, 100'000'000}));
    EXPECT_EQ(a.saturating_sub(b), (Duration{1, 500'000'000}));
    EXPECT_EQ(b.saturating_sub(a), Duration{});
    // The nanoseconds must borrow a second here: 200 ms cannot come out of 100 ms, so 2.1 s less
    // 0.2 s becomes 1 s and 1100 - 200 = 900 ms.
    EXPECT_EQ((Duration{2, 100'000'000}).saturating_sub(Duration{0, 200'000'000}), (Duration{1, 900'000'000}));
    EXPECT_EQ(Duration::max_value().saturating_add(b), Duration::max_value());
    EXPECT_EQ(Duration::max_value().as_nanos_saturating(), std::numeric_limits<std::uint64_t>::max());
}

TEST(Duration, Conversions) {
    EXPECT_EQ(Duration::from_millis(1'234), (Duration{1, 234'000'000}));
    // Cut off, not rounded: 1234.999999 ms stays 1234.
    EXPECT_EQ((Duration{1, 234'999'999}).as_millis(), 1'234u);
    EXPECT_EQ(Duration::from_chrono(std::chrono::milliseconds(-5)), Duration{});
    // 2,500,001 µs split into 2 s and 500,001 µs, which is 500,001,000 ns.
    EXPECT_EQ(Duration::from_chrono(std::chrono::microseconds(2'500'001)), (Duration{2, 500'001'000}));
    EXPECT_GT(core::wall_clock_millis(), 1'700'000'000'000);  // after 2023: the clock is in milliseconds
}
}  // namespace
