// The cue-text markup rules on the cases that decide what an operator sees: which texts count as
// markup, what the sanitiser keeps, drops and rewrites, which CSS values pass, and which texts
// show nothing.
#include "utility/cue_text_format.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace shared_ui::utility;

namespace {

// One row of a table test: the text given to the function and the exact string it must return.
// Both members are built from literals, so a zero byte inside a literal would end the row's text
// there.
struct Case {
    std::string input;
    std::string expected;
};

// The same kind of row for the functions that answer yes or no.
struct Truth {
    std::string input;
    bool expected;
};

}  // namespace

// Two routes lead to true. A text whose first non-blank is "<" and a letter or "!" counts when a
// ">" follows, whatever the tag name, so "<x-unknown>" passes. Later in a text it takes a closing
// tag or a known tag: "see <p class=x>" passes, while "a <b c" fails because nothing closes it.
TEST(CueTextFormat, TellsMarkupFromPlainText) {
    const Truth cases[] = {
        {"", false},
        {"Cue 12: fade the strings", false},
        {"a<b", false},                 // a lone sign after text
        {"  <x-unknown>text", true},    // first non-blank "<" and a letter, ">" later
        {"\u00a0\u2003<b>bold", true},  // Unicode blanks are skipped too
        {"<3 and >", false},            // not a letter after "<"
        {"<!doctype html>", true},
        {"text then </em", true},  // "</" and a letter anywhere
        {"1 </ 2", false},
        {"see <P>here", true},  // capitals found through the lower-cased copy
        {"see <p class=x>", true},
        {"x <br/> y", true},
        {"a <b c", false},
        {"<", false},
    };
    // EXPECT, not ASSERT, lets the rest of the table run after a failure, and the streamed input
    // tells which row failed.
    for (const auto& c : cases) EXPECT_EQ(looks_like_html(c.input), c.expected) << c.input;
}

// The single quote stays as it is, so the result fits element text and double-quoted attributes
// but would end a single-quoted one.
TEST(CueTextFormat, EscapesFourCharactersOnly) {
    EXPECT_EQ(escape_html("a \"b\" & <c> 'd'"), "a &quot;b&quot; &amp; &lt;c&gt; 'd'");
}

TEST(CueTextFormat, DisplayFormEscapesPlainTextAndBreaksLines) {
    // "a<b" is no markup, so the plain route applies. Escaping has to come before the line breaks
    // are put in, or the "<br>" would be escaped too. Only "\n" turns into a break; the "\r" of a
    // "\r\n" pair stays in front of it.
    EXPECT_EQ(cue_text_display_html("a<b\nsecond\r\nthird"), "a&lt;b<br>second\r<br>third");
    // Markup takes the other route, through the sanitiser: the script goes together with its
    // content instead of being shown as text.
    EXPECT_EQ(cue_text_display_html("<p>one</p><script>x</script>"), "<p>one</p>");
}

// Three outcomes for a tag: kept in lower case, rewritten to a div (h2, table, tr, td), or dropped
// with its text kept (a). Script, style and comments lose their content as well, up to the end of
// the text when never closed. A "<" that opens no complete tag becomes "&lt;", but a ">" is left
// alone. Kept attributes come out with color before style, whatever their order in the input.
TEST(CueTextFormat, NormalisesTagsToTheAllowedSubset) {
    const Case cases[] = {
        {"<B>bold</B>", "<b>bold</b>"},
        {"one<BR/>two<br >", "one<br>two<br>"},
        {"<h2 class=\"t\">Title</h2>", "<div>Title</div>"},
        {"<table><tr><td>x</td></tr></table>", "<div><div><div>x</div></div></div>"},
        {"<a href=\"http://x\">link</a> text", "link text"},
        {"<img src=x onerror=alert(1)>", ""},
        {"a<script>alert(1)</SCRIPT>b", "ab"},
        {"a<style>p{color:red}</Style >b", "ab"},
        {"a<script>never closed <b>bold</b>", "a"},
        {"a</script>b", "ab"},
        {"a<!-- note -->b", "ab"},
        {"a<!-->b", "ab"},
        {"a<!-- never closed <b>x</b>", "a"},
        {"<!DOCTYPE html><p>x</p>", "<p>x</p>"},
        {"<?xml version=\"1.0\"?>x", "x"},
        {"a < b", "a &lt; b"},
        {"<", "&lt;"},
        {"x <3 y>", "x &lt;3 y>"},
        {"<p title=\"never closed>text</p>", "&lt;p title=\"never closed>text</p>"},
        {"&nbsp;&amp; > stay", "&nbsp;&amp; > stay"},
        {"<p onclick=\"x()\" id=a>p</p>", "<p>p</p>"},
        {"</b class=\"x\" style=\"color:red\">", "</b>"},
        {"<p\tstyle = 'color:red' >x", "<p style=\"color:red\">x"},
        {"<span style=\"color:red\" color=\"blue\">x", "<span color=\"blue\" style=\"color:red\">x"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_cue_html(c.input), c.expected) << c.input;
}

TEST(CueTextFormat, LooksForTheEndOfATagWithin1024Bytes) {
    // The ">" stands 1102 bytes after the "<", beyond the search limit, so the "<" is taken as
    // text and escaped.
    const std::string far = "<b" + std::string(1100, 'x') + ">after";
    EXPECT_EQ(normalize_cue_html(far), "&lt;b" + std::string(1100, 'x') + ">after");
    // Here the ">" is 1002 bytes after the "<", inside the limit, so the tag is recognised and its
    // blanks vanish.
    const std::string near = "<b" + std::string(1000, ' ') + ">in";
    EXPECT_EQ(normalize_cue_html(near), "<b>in");
}

// A value is trimmed, then refused when it holds a colon, a semicolon or a double quote. The first
// color attribute decides even if it is refused: "x;y" followed by "red" leaves no color at all.
TEST(CueTextFormat, KeepsOnlySafeColourAttributes) {
    const Case cases[] = {
        {"<span color=\"red\">x</span>", "<span color=\"red\">x</span>"},
        {"<font color=\" #ff0000 \">x", "<font color=\"#ff0000\">x"},
        {"<span color=\"a:b\">x", "<span>x"},
        {"<span color='re\"d'>x", "<span>x"},
        {"<span color=\"x;y\" color=\"red\">x", "<span>x"},  // only the first one counts
        {"<span color=\"red\" color=\"blue\">x", "<span color=\"red\">x"},
        {"<span color=\"rgb(255, 107, 107)\">x", "<span color=\"rgb(255, 107, 107)\">x"},  // no table here
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_cue_html(c.input), c.expected) << c.input;
}

// A style whose declarations all pass may stay byte for byte, as "COLOR:red" does. Once something
// has to be dropped or replaced, the survivors are written anew as "name: value;" in lower case,
// joined by a blank. Known rgb colours turn into theme variables for color only, not for
// background-color.
TEST(CueTextFormat, FiltersStyleDeclarations) {
    const Case cases[] = {
        {"color: rgb(255, 107, 107); font-weight: bold", "color: var(--cue-rich-color-red); font-weight: bold;"},
        {"COLOR:red", "COLOR:red"},
        {"COLOR:red\n", "color: red;"},
        {"color: red ;; ", "color: red ;; "},
        {"background-color: rgb(255, 107, 107)", "background-color: rgb(255, 107, 107)"},
        {"color: url(x); font-style: italic", "font-style: italic;"},
        {"color: var(--other); text-decoration: underline line-through", "text-decoration: underline line-through;"},
        {"font-size: 20px;color:red", "color: red;"},
        {"color rgb(0, 0, 0);color: rgb(0, 0, 0)", "color: var(--text-color-light);"},
        {": red; color: red", "color: red;"},
        {"color: a:b", ""},
        {"font-size: 20px", ""},
        {"", ""},
        {" ; ", ""},
    };
    for (const auto& c : cases) {
        const std::string out = normalize_cue_html("<span style=\"" + c.input + "\">x");
        // An empty expectation means that the whole attribute is gone: "font-size: 20px" must give
        // "<span>x", not a span with an empty style.
        const std::string expected = c.expected.empty() ? "<span>x" : "<span style=\"" + c.expected + "\">x";
        EXPECT_EQ(out, expected) << c.input;
    }
}

TEST(CueTextFormat, AcceptsOnlySafeCssValues) {
    // Parentheses pass only for the colour functions and for var() with a name under
    // "--cue-rich-color-". The last literal is split in two because a hex escape takes in every
    // hex digit after it, so "\xa9d" would be read as one escape that is too large.
    const Truth cases[] = {
        {"#ff0000", true},
        {"red", true},
        {"rgb(1,2,3)", true},
        {"HSL(0, 0%, 50%)", true},
        {"rgba(0, 0, 0, 0.5)", true},
        {"underline line-through", true},
        {"var(--cue-rich-color-green)", true},
        {"", false},
        {"expression(x)", false},
        {"var(--other)", false},
        {"1px;", false},
        {"a:b", false},
        {"a\tb", false},
        {"r(", false},
        {"\"red\"", false},
        {"r\xc3\xa9"
         "d",
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_safe_css_value(c.input), c.expected) << c.input;
}

// Blanks, "&nbsp;", line breaks and removed scripts show nothing. A list item counts as visible
// even without text, presumably unlike an empty paragraph, and the entity name must be in lower
// case: "&NBSP;" counts as text.
TEST(CueTextFormat, TellsWhetherATextShowsAnything) {
    const Truth cases[] = {
        {"", true},
        {"  \t\n\u3000", true},
        {" a ", false},
        {"<p>&nbsp;</p>", true},
        {"<b> </b>", true},
        {"<p><br></p><script>visible()</script>", true},
        {"<ul><li></li></ul>", false},
        {"<p>&amp;</p>", false},
        {"<p>&NBSP;</p>", false},
        {"<p>\u00a0</p>", true},
        {"<p>x</p>", false},
    };
    for (const auto& c : cases) EXPECT_EQ(cue_text_is_empty(c.input), c.expected) << c.input;
}
