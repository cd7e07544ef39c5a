// The plain unsigned number and the Unicode white-space trim that stored values, typed fields and
// settings share.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "engine/text.hpp"

namespace tolvane::engine {
namespace {

constexpr auto u64_max = std::numeric_limits<std::uint64_t>::max();

TEST(UnsignedDigits, TakesDigitsWithOnePlusUpToTheLimit) {
    struct Case {
        std::string_view text;
        std::uint64_t max;
        std::optional<std::uint64_t> expected;
    };
    const Case cases[] = {
        {"0", 0, 0},
        {"5", 0, std::nullopt},  // a digit above a limit smaller than itself
        {"9", 8, std::nullopt},
        {"+007", 7, 7},
        {"65535", 0xFFFF, 65535},
        {"65536", 0xFFFF, std::nullopt},
        {"18446744073709551615", u64_max, u64_max},
        {"18446744073709551616", u64_max, std::nullopt},
        {"99999999999999999999", u64_max, std::nullopt},
        {"", 10, std::nullopt},
        {"+", 10, std::nullopt},
        {"++1", 10, std::nullopt},
        {"-1", 10, std::nullopt},
        {" 1", 10, std::nullopt},
        {"1 ", 10, std::nullopt},
        {"1a", 10, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_unsigned_digits(c.text, c.max), c.expected) << '"' << c.text << "\" max " << c.max;
}

TEST(UnicodeSpace, TrimsWhiteSpaceCharactersButNotStrayBytes) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    const Case cases[] = {
        {" \t a b \r\n", "a b"},
        {"\xe3\x80\x80" "x" "\xc2\xa0", "x"},         // ideographic space, no-break space
        {"\xc2\x85" "x" "\xe2\x80\xaf", "x"},         // next line, narrow no-break space
        {"x\x85", "x\x85"},                            // a continuation byte alone is no character
        {"\xc2 x", "\xc2 x"},                          // nor is a lead byte alone
        {"x\xe0\x80\xa0", "x\xe0\x80\xa0"},            // an overlong space stays
        {"\xe2\x80\x8b" "x", "\xe2\x80\x8b" "x"},      // zero width space is not white space
        {" \xe2\x80\x80 ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_unicode_space(c.text), c.expected) << '"' << c.text << '"';
}

}  // namespace
}  // namespace tolvane::engine
