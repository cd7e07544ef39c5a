// The rich editor's rules without a page: the seed of a cue text, the editor's reports read and
// written into the cue, and the colour script's text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"
#include "ui/components/cue_rich_toolbar/cue_rich_toolbar.hpp"
#include "ui/windows/edit_cue_text/cue_rich_editor.hpp"

namespace {

namespace state = tolvane::engine::state;
using namespace tolvane::ui::windows::edit_cue_text;
using tolvane::engine::Cue;
using tolvane::ui::components::cue_rich_toolbar::cue_rich_color_script;

// Both strings are taken by value and moved into the cue; the fields not named here keep their
// defaults.
Cue cue_with(std::string id, std::string text) { return {.id = std::move(id), .text = std::move(text)}; }

TEST(CueRichSeed, PlainTextIsEscapedInOneDivAndMarkupIsNormalised) {
    struct Case {
        const char* name;
        // The optional keeps a missing cue apart from an empty text: nullopt gives an empty seed,
        // while "" still gives an empty div.
        std::optional<std::string> text;
        std::string seed;
    };
    const Case cases[] = {
        {"empty text", "", "<div></div>"},
        {"plain text with a line feed", "a < b\nc", "<div>a &lt; b<br>c</div>"},
        {"quotes and ampersands", "\"R&D\"", "<div>&quot;R&amp;D&quot;</div>"},
        {"markup is normalised, not escaped", "<div><b>Hi</b><script>x()</script></div>", "<div><b>Hi</b></div>"},
        {"no cue", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(editor_seed_markup(c.text), c.seed);
    }
}

TEST(CueRichInput, OnlyAnInputReportWithTextMarkupIsTaken) {
    struct Case {
        const char* json;
        // nullopt means the report is refused. An empty string is a valid report from an emptied
        // editor, so the two must not be merged.
        std::optional<std::string> html;
    };
    const Case cases[] = {
        {R"({"type":"cueRichInput","html":"<div>a</div>"})", "<div>a</div>"},
        {R"({"html":"","type":"cueRichInput"})", ""},
        {R"({"type":"keydown","html":"<div>a</div>"})", std::nullopt},
        {R"({"type":"cueRichInput","html":5})", std::nullopt},
        {R"({"type":"cueRichInput"})", std::nullopt},
        {R"({"type":["cueRichInput"],"html":"x"})", std::nullopt},
        {R"("cueRichInput")", std::nullopt},
        {"not json", std::nullopt},
    };
    // The parser must answer nullopt even for text that is no JSON; an exception would end the
    // test at that row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(cue_rich_input_html(c.json), c.html);
    }
}

// Two cues with different ids, so a write to one can be checked against the other.
struct StoreInput : ::testing::Test {
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    StoreInput() { store.cues().write({cue_with("a", "first"), cue_with("b", "second")}); }
    // The tests rely on this flag being false in a fresh store: they expect false without
    // resetting it first.
    bool scroll_after_fit() {
        return store.field(&state::GlobalStore::scroll_after_text_fit, state::StoreField::scroll_after_text_fit).peek();
    }
};

TEST_F(StoreInput, EachReportIsNormalisedAndWrittenIntoItsCue) {
    struct Case {
        const char* name;
        std::string html;
        std::string stored;
    };
    const Case cases[] = {
        {"markup kept", "<div><b>Hello</b></div>", "<div><b>Hello</b></div>"},
        {"disallowed parts dropped", "<div onclick=\"x()\">a<script>bad()</script></div>", "<div>a</div>"},
        {"an entity without markup is wrapped", "a &amp; b", "<div>a &amp; b</div>"},
        {"plain text without an entity is stored unchanged", "just text", "just text"},
        {"empty", "", ""},
        {"a theme colour value becomes its variable", "<span style=\"color: rgb(209, 36, 47);\">r</span>",
         "<span style=\"color: var(--cue-rich-color-red);\">r</span>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The return value is the text as stored, after normalising, not the text as reported. The
        // rows share one store, so each overwrites the text left by the row before.
        EXPECT_EQ(store_cue_rich_input(store, "b", c.html), c.stored);
        EXPECT_EQ(store.cues().peek()[1].text, c.stored);
        EXPECT_EQ(store.cues().peek()[0].text, "first");
    }
}

TEST_F(StoreInput, EditingTheSelectedCueAsksForTheScrollAfterFitOthersLeaveIt) {
    store.selected_index().write(0);
    // The unselected cue has to go first: the write to the selected one sets the flag, and nothing
    // here clears it again.
    store_cue_rich_input(store, "b", "<div>x</div>");
    EXPECT_FALSE(scroll_after_fit());
    store_cue_rich_input(store, "a", "<div>y</div>");
    EXPECT_TRUE(scroll_after_fit());
}

TEST_F(StoreInput, AReportForACueThatIsGoneIsDropped) {
    // With a selection in place, a report wrongly applied to the selected cue would show both in
    // the list and in the flag.
    store.selected_index().write(0);
    // This has to be a copy of the list; a reference into the store would be compared with itself.
    const auto before = store.cues().peek();
    EXPECT_EQ(store_cue_rich_input(store, "gone", "<div>x</div>"), std::nullopt);
    EXPECT_EQ(store.cues().peek(), before);
    EXPECT_FALSE(scroll_after_fit());
}

TEST(CueRichColourScript, MarksThenRewritesTheMarkerToTheVariable) {
    // The browser command gets the marker rgb(1, 2, 3), and the script then swaps the marker for
    // the variable in the elements whose style holds it. The input event is sent after the swap,
    // so a listener that reads the markup then finds the variable.
    EXPECT_EQ(cue_rich_color_script("--cue-rich-color-red"),
              "var ed = document.querySelector('.cue-rich-editor');"
              "if (ed) ed.dataset.cueRichColor = 'var(--cue-rich-color-red)';"
              "document.execCommand('styleWithCSS', false, true);"
              "document.execCommand('foreColor', false, 'rgb(1, 2, 3)');"
              "if (ed) {"
              "ed.querySelectorAll('[style*=\"rgb(1, 2, 3)\"]').forEach(function (el) {el.setAttribute('style', "
              "el.getAttribute('style').split('rgb(1, 2, 3)').join('var(--cue-rich-color-red)'));});"
              "ed.dispatchEvent(new Event('input', { bubbles: true }));}");
}

TEST(CueRichColourScript, BackslashesThenApostrophesAreEscapedInTheColourText) {
    struct Case {
        const char* colour;
        const char* written;
    };
    // The last row is a backslash and an apostrophe. Doubling backslashes first gives two and the
    // apostrophe; escaping the apostrophe then gives three and the apostrophe. In the reverse
    // order there would be four, and the bare apostrophe would end the script's string.
    const Case cases[] = {
        {"--a'b", "'var(--a\\'b)'"},
        {"--a\\b", "'var(--a\\\\b)'"},
        // The backslash added for the apostrophe is not doubled again.
        {"\\'", "'var(\\\\\\')'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        // Both where the editor keeps the colour and in the rewrite of the markers.
        const std::string script = cue_rich_color_script(c.colour);
        // The closing semicolon, and the bracket in the next check, make the search match the
        // whole literal and not just its beginning.
        EXPECT_NE(script.find(std::string("cueRichColor = ") + c.written + ";"), std::string::npos) << script;
        EXPECT_NE(script.find(std::string("join(") + c.written + ")"), std::string::npos) << script;
    }
}

}  // namespace
