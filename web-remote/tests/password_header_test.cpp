#include "web_remote/password_header.hpp"

#include <gtest/gtest.h>

namespace web_remote {
namespace {

TEST(PasswordHeader, RawWhenPrintableAsciiElsePercentEncoded) {
    struct Case {
        std::string_view password, header;
    };
    const Case cases[] = {
        {"secret", "secret"},
        {"with space & sign+", "with space & sign+"},
        {"%41", "%41"},  // sent as typed: the desk also matches it undecoded
        {"~!*'()", "~!*'()"},
        {"ü", "%C3%BC"},
        {"Grüße 1", "Gr%C3%BC%C3%9Fe%201"},
        {"ü%41", "%C3%BC%2541"},  // once encoded, a '%' of the password is encoded too
        {"a-_.!~*'()b ü", "a-_.!~*'()b%20%C3%BC"},
        {"tab\there", "tab%09here"},  // a control character cannot travel raw
        {"\x7F", "%7F"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(password_header_value(c.password), c.header) << "password: " << c.password;
}

}  // namespace
}  // namespace web_remote
