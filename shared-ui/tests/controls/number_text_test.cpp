// The shortest round-trip number text used in style texts and attribute values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "utility/number_text.hpp"

using shared_ui::utility::read_decimal;
using shared_ui::utility::shortest;

TEST(NumberText, ShortestPositionalTextOfDoubles) {
    struct Case {
        double value;
        const char* text;
    };
    // 1e20 and 1e-7 check that no exponent appears, 2.0 / 3.0 that sixteen digits are enough to
    // read it back, and -0.0 that the sign of zero is kept.
    const Case cases[] = {
        {12.5, "12.5"}, {100.0, "100"},   {-3.25, "-3.25"},  {0.0, "0"},          {1.0, "1"},
        {0.5, "0.5"},   {0.1, "0.1"},     {1e20, "100000000000000000000"},      {1e-7, "0.0000001"},
        {2.0 / 3.0, "0.6666666666666666"}, {-0.0, "-0"},
    };
    for (const Case& c : cases) EXPECT_EQ(shortest(c.value), c.text) << c.value;
}

TEST(NumberText, FloatsAreWrittenAsTheFloatNotTheWidenedDouble) {
    EXPECT_EQ(shortest(0.1f), "0.1");
    // Eight digits identify the float; the double it widens to would need more.
    EXPECT_EQ(shortest(1.0f / 3.0f), "0.33333334");
    EXPECT_EQ(shortest(-3.25f), "-3.25");
    EXPECT_EQ(shortest(1e-6f), "0.000001");
}

TEST(NumberText, TextsReadBackAsTheSameNumber) {
    // The largest and the smallest positive double give the longest texts, with more than 300
    // digits before or after the point.
    const double values[] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                             123456.789e-3, 1.0 / 7.0};
    for (double v : values) {
        std::string text = shortest(v);
        EXPECT_EQ(text.find('e'), std::string::npos) << text;
        EXPECT_EQ(read_decimal(text), v) << text;
    }
}

TEST(NumberText, ReadsWholeDecimalTextsOnly) {
    EXPECT_EQ(read_decimal("0.75"), 0.75);
    EXPECT_EQ(read_decimal("-1e-3"), -0.001);
    EXPECT_EQ(read_decimal("1"), 1.0);
    // A text that merely starts with a number must give none, not the part read so far: "1.5x" is
    // not 1.5.
    for (const char* bad : {"", "loud", "1.5x", " 1", "1 ", "0,5"}) EXPECT_EQ(read_decimal(bad), std::nullopt) << bad;
}
