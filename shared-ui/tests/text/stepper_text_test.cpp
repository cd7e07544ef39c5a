// The stepper's number texts: what it shows for a value, and which typed texts are numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "components/stepper/stepper.hpp"

using namespace shared_ui::components;

// Checks the stepper's two conversions as tables of cases: a number with its decimal count to the
// shown text, and a typed text to an optional number. The two tests share no state and render no
// component, so a new case is one more row in a table.
TEST(StepperText, ShowsTheValueWithItsDecimalsTrimmed) {
    struct Case {
        double value;
        std::uint16_t decimals;
        std::string expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Exact ties go to the even digit: 0.125 gives "0.12" but 0.375 gives "0.38". A negative value
    // that rounds to zero loses its sign, so -0.004 shows "0".
    const Case cases[] = {
        {2.5, 2, "2.5"},
        {3, 2, "3"},
        {0.004, 2, "0"},
        {-0.004, 2, "0"},
        {-0.0001, 2, "0"},
        {-0.0, 0, "0"},
        {12, 0, "12"},
        {1500, 1, "1500"},
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {2.5, 0, "2"},
        {-1.25, 1, "-1.2"},
        {0.30000000000000004, 1, "0.3"},
        {1e21, 0, "1000000000000000000000"},
        {std::nan(""), 2, "NaN"},
        {inf, 2, "inf"},
        {-inf, 0, "-inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stepper_value_text(c.value, c.decimals, false), c.expected) << c.value << " with " << c.decimals;
    // With the last argument true, even an ordinary value gives an empty text.
    EXPECT_EQ(stepper_value_text(2.5, 2, true), "");
}

TEST(StepperText, ReadsOnlyFiniteDecimalNumbers) {
    struct Case {
        std::string typed;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"12", 12},
        {"-3.5", -3.5},
        {"+2", 2},
        {".5", 0.5},
        {"5.", 5},
        {"1e3", 1000},
        {"2E-2", 0.02},
        {"-0", -0.0},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1,5", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"0x10", std::nullopt},
        {"e3", std::nullopt},
        {"abc", std::nullopt},
        // Numbers a parent could never use: reported as nothing rather than as NaN or infinity.
        {"nan", std::nullopt},
        {"NaN", std::nullopt},
        {"inf", std::nullopt},
        {"-Infinity", std::nullopt},
        {"1e999", std::nullopt},
    };
    // Optionals compare with ==, under which -0.0 equals 0.0, so the "-0" row does not pin the
    // sign.
    for (const auto& c : cases) EXPECT_EQ(parse_stepper_number(c.typed), c.expected) << c.typed;
}
