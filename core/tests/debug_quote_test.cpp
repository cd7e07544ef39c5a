#include <gtest/gtest.h>

#include "core/debug_quote.hpp"
#include "core/utf8.hpp"

namespace {

TEST(DebugQuoted, EscapesLikeALiteral) {
    EXPECT_EQ(core::debug_quoted(""), R"("")");
    EXPECT_EQ(core::debug_quoted("plain /a/b"), R"("plain /a/b")");
    EXPECT_EQ(core::debug_quoted("say \"hi\"\\"), R"("say \"hi\"\\")");
    EXPECT_EQ(core::debug_quoted("a\tb\r\n"), R"("a\tb\r\n")");
    EXPECT_EQ(core::debug_quoted(std::string_view("\0\x01\x7f", 3)), R"("\0\u{1}\u{7f}")");
    EXPECT_EQ(core::debug_quoted("caf\u00e9 \u00b7 \u2192"), "\"caf\u00e9 \u00b7 \u2192\"");
    EXPECT_EQ(core::debug_quoted("\xC2\x85"), R"("\u{85}")");
    EXPECT_EQ(core::debug_quoted("a\xFF" "b"), R"("a\u{fffd}b")");
}

TEST(LogExcerpt, CutsLongTextOnACharacterBoundaryWithAMark) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {"", 4, ""},
        {"abcd", 4, "abcd"},
        {"abcde", 4, "abcd\u2026 (5 bytes in all)"},
        {"ab\u00e9z", 3, "ab\u2026 (5 bytes in all)"},                // not half of the é
        {"a\u20ac\u20ac", 5, "a\u20ac\u2026 (7 bytes in all)"},         // three-byte characters
        {"\U0001F600\U0001F600", 7, "\U0001F600\u2026 (8 bytes in all)"},  // four-byte ones
        {"ab\x80z", 20, "ab\\u{fffd}z"},                             // a stray byte is escaped
        {"ab\x80\x80\x80\x80\x80z", 12, "ab\\u{fffd}\u2026 (8 bytes in all)"},  // escapes are never cut
    };
    for (const auto& c : cases) EXPECT_EQ(core::log_excerpt(c.text, c.limit), c.expected) << c.text << " " << c.limit;
    const std::string big(2'000'000, 'x');
    EXPECT_EQ(core::log_excerpt(big), std::string(core::log_excerpt_bytes, 'x') + "\u2026 (2000000 bytes in all)");
}

// A sender's text must not end the line and start a forged one, whatever it holds: every
// control character comes out as an escape, printable text as it is.
TEST(LogExcerpt, EscapesControlCharactersSoNoTextCanEndTheLine) {
    struct Case {
        std::string_view text;
        std::string expected;
    };
    const Case cases[] = {
        {"peer\n2026-12-28 08:00:00 ERROR forged", R"(peer\n2026-12-28 08:00:00 ERROR forged)"},
        {"a\r\nb", R"(a\r\nb)"},
        {"tab\there", R"(tab\there)"},
        {std::string_view("nul\0end", 7), R"(nul\0end)"},
        {"\x1b[2Jbell\x07", R"(\u{1b}[2Jbell\u{7})"},
        {"del\x7f", R"(del\u{7f})"},
        {"next line\xC2\x85", R"(next line\u{85})"},
        {"line\u2028para\u2029", R"(line\u{2028}para\u{2029})"},
        {R"(C:\Show\"a".wav)", R"(C:\Show\"a".wav)"},  // quotes and backslashes as they are
        {"caf\u00e9 \u2192 \U0001F600", "caf\u00e9 \u2192 \U0001F600"},
    };
    for (const auto& c : cases) EXPECT_EQ(core::log_excerpt(c.text), c.expected) << core::debug_quoted(c.text);
    // The limit counts what is written: an escaped flood is cut as short as a plain one.
    const std::string newlines(1000, '\n');
    const auto cut = core::log_excerpt(newlines, 9);
    EXPECT_EQ(cut, "\\n\\n\\n\\n\u2026 (1000 bytes in all)");
    EXPECT_EQ(core::log_excerpt(newlines).find('\n'), std::string::npos);
}

TEST(Utf8, ValidAndInvalidSequences) {
    EXPECT_TRUE(core::is_valid_utf8(""));
    EXPECT_TRUE(core::is_valid_utf8("a\u00e9\u20ac\U0001F600"));
    EXPECT_FALSE(core::is_valid_utf8("\xC0\xAF"));          // overlong
    EXPECT_FALSE(core::is_valid_utf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(core::is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
    EXPECT_FALSE(core::is_valid_utf8("\xE2\x82"));          // cut short
    // Long ASCII runs are skipped a block at a time: a bad or multi-byte sequence must be seen
    // wherever it falls in or across a block, and at the end.
    for (std::size_t at = 0; at < 70; ++at) {
        std::string text(70, 'a');
        text.replace(at, 1, "\u00e9");
        EXPECT_TRUE(core::is_valid_utf8(text)) << at;
        text.replace(at, 2, "\xE2\x82");
        EXPECT_FALSE(core::is_valid_utf8(text)) << at;
        text = std::string(70, 'a');
        text[at] = '\x80';
        EXPECT_FALSE(core::is_valid_utf8(text)) << at;
    }
    char32_t c = 0;
    EXPECT_EQ(core::utf8_decode("\u20ac!", c), 3u);
    EXPECT_EQ(c, U'\u20ac');
    EXPECT_EQ(core::utf8_decode("", c), 0u);
}

}  // namespace
