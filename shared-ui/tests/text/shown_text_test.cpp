// How much of a stored text the desk shows: whole when it fits, else cut before the character the
// bound falls in and marked, never longer than the bound, and the same when shown again.
#include "utility/shown_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using shared_ui::utility::shown_text;

TEST(ShownText, CutsOnACharacterBoundaryWithinTheBound) {
    struct Case {
        std::string text;
        std::size_t bound;
        std::string shown;
    };
    const Case cases[] = {
        {"", 8, ""},
        {"abcdefgh", 8, "abcdefgh"},                          // exactly the bound
        {"abcdefghi", 8, "abcde\u2026"},                      // the mark counts
        {"abc\u00e9fghi", 8, "abc\u00e9\u2026"},              // é fits whole
        {"abcd\u00e9ghi", 8, "abcd\u2026"},                   // not half of the é
        {"a\u20ac\u20ac\u20ac", 8, "a\u20ac\u2026"},          // three-byte characters
        {"a\u20ac\u20ac\u20ac", 6, "a\u2026"},                // not part of one
        {"<b>bold</b> text", 10, "<b>bold\u2026"},            // markup is cut like any text
    };
    for (const Case& c : cases) {
        const std::string shown = shown_text(c.text, c.bound);
        EXPECT_EQ(shown, c.shown) << c.text << " / " << c.bound;
        EXPECT_LE(shown.size(), c.bound) << c.text;
        EXPECT_EQ(shown_text(shown, c.bound), shown) << "shown again: " << c.text;
    }
    const std::string huge(20'000'000, 'n');
    EXPECT_EQ(shared_ui::utility::shown_name(huge).size(), shared_ui::utility::shown_name_bytes);
}

}  // namespace
