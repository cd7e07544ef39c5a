// Command templates with one placeholder: which candidates follow them and what the slot holds.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "utility/text_template.hpp"

using shared_ui::utility::match_text_template;

TEST(TextTemplate, MatchesAndSlotValues) {
    struct Case {
        const char* templ;
        std::string candidate;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"/bus/{}/level", "  /bus/01/level", "01"},
        {"/bus/{}/level", "/bus/01/level ", std::nullopt},  // the suffix must take trailing blanks
        {"/bus/{}/level", "/BUS/01/level", std::nullopt},
        {"{}", " \t\u00a0\u3000 Go  x ", "Go  x "},
        {"{}", "", ""},
        {"a{}b", "ab", ""},
        {"a{}b", "a", std::nullopt},     // prefix and suffix may not share the "a"
        {"ab{}bc", "abc", std::nullopt},
        {"ab{}bc", "abbc", ""},
        {"stop", "  stop  ", ""},
        {"stop", "\u2028stop\u205f", ""},
        {"stop", "Stop", std::nullopt},
        {"stop", "stop it", std::nullopt},
        {"", "", ""},
        {"", " \n\t", ""},
        {"", "x", std::nullopt},
        {"{}-{}", "1-{}", "1"},          // only the first "{}" is a slot
        {"{}-{}", "1-2", std::nullopt},
        {"/x/{}", "/x/\xff", "\xff"},     // bytes, not characters
        // Leading U+2000 is trimmed from the candidate only, so the template's prefix is missing.
        {"\xe2\x80\x80" "a{}", "\xe2\x80\x80" "a1", std::nullopt},
        {"a{}", "\xe2\x80\x80" "a1", "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(match_text_template(c.templ, c.candidate), c.expected)
            << "template \"" << c.templ << "\", candidate \"" << c.candidate << "\"";
}
