// Base64 both ways: padding and the two alphabets when encoding; the strict decode that takes only
// the one canonical text of each byte string.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/base64.hpp"

namespace {

TEST(Base64, EncodesWithPaddingInEitherAlphabet) {
    EXPECT_EQ(core::base64_encode(std::string_view("")), "");
    EXPECT_EQ(core::base64_encode(std::string_view("a")), "YQ==");
    EXPECT_EQ(core::base64_encode(std::string_view("ab")), "YWI=");
    EXPECT_EQ(core::base64_encode(std::string_view("abc")), "YWJj");
    EXPECT_EQ(core::base64_encode(std::string_view("\xfb\xff\xbf")), "+/+/");
    EXPECT_EQ(core::base64_encode(std::string_view("\xfb\xff\xbf"), true), "-_-_");
}

TEST(Base64, StrictDecodeRefusesNonCanonicalText) {
    EXPECT_EQ(core::base64_decode_strict("YWJj"), std::optional<std::string>("abc"));
    EXPECT_EQ(core::base64_decode_strict("YQ=="), std::optional<std::string>("a"));
    EXPECT_EQ(core::base64_decode_strict(""), std::optional<std::string>(""));
    EXPECT_FALSE(core::base64_decode_strict("YR=="));  // unused bits set
    EXPECT_FALSE(core::base64_decode_strict("Y==="));
    EXPECT_FALSE(core::base64_decode_strict("YQ==YQ=="));
    EXPECT_FALSE(core::base64_decode_strict("Y-8_"));
}

}  // namespace
