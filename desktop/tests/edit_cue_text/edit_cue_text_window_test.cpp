// The Edit cue text window's root and its toolbar on a TestRenderer over a real store: the
// editor wired and seeded on mount, its reports written into the cue, a change made elsewhere
// seeded back into the editor, the formatting buttons and keys, and the window closing itself
// when its cue is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reactive/test_renderer.hpp"
#include "ui/components/cue_rich_toolbar/cue_rich_toolbar.hpp"
#include "ui/windows/edit_cue_text/cue_rich_editor.hpp"
#include "ui/windows/edit_cue_text/edit_cue_text_window.hpp"

#include "../clock_window/display_window_harness.hpp"

namespace {

using namespace display_window_test;
using tolvane::engine::Cue;
using tolvane::ui::windows::CueWindowProps;
using tolvane::ui::windows::edit_cue_text::edit_cue_text_window;
namespace toolbar = tolvane::ui::components::cue_rich_toolbar;

Cue cue_with(std::string id, std::string text) { return {.id = std::move(id), .text = std::move(text)}; }

TEST(CueRichToolbar, ButtonsInOrderKeepTheFocusAndRunTheirCommands) {
    // The toolbar is rendered alone with default props, so its buttons need no store and no editor
    // to be drawn.
    reactive::TestRenderer r(reactive::component(toolbar::cue_rich_formatting_toolbar, toolbar::CueRichToolbarProps{}));
    r.render();
    const auto* bar = r.dom().query(".cue-rich-toolbar");
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->children.size(), 2u);
    EXPECT_EQ(*bar->children[0]->attribute("class"), "cue-rich-toolbar-group cue-rich-toolbar-format");
    EXPECT_EQ(*bar->children[1]->attribute("class"), "cue-rich-toolbar-group");

    struct Case {
        const char* title;
        std::string script;
    };
    // The expected scripts come from the toolbar's own constants and builder. The test therefore
    // pins which button runs which script, not the script's text. The default colour uses the same
    // builder as the swatches, with another variable name.
    const std::vector<Case> cases = {
        {"Bold", std::string(toolbar::bold_script)},
        {"Italic", std::string(toolbar::italic_script)},
        {"Underline", std::string(toolbar::underline_script)},
        {"Red", toolbar::cue_rich_color_script("--cue-rich-color-red")},
        {"Blue", toolbar::cue_rich_color_script("--cue-rich-color-blue")},
        {"Yellow", toolbar::cue_rich_color_script("--cue-rich-color-yellow")},
        {"Green", toolbar::cue_rich_color_script("--cue-rich-color-green")},
        {"Default text color", toolbar::cue_rich_color_script("--text-color-light")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string selector = std::string("button[title=\"") + c.title + "\"]";
        const auto* button = r.dom().query(selector);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(*button->attribute("type"), "button");
        EXPECT_EQ(*button->attribute("class"), "button horizontal");
        // Left to its default, a mousedown on a button can take the focus from the editor, and the
        // command that follows could lose the selection it has to format.
        EXPECT_TRUE(r.dispatch(selector, "mousedown")) << "a press must keep the editor's focus";
        // Emptied before each click, so the comparison below also shows that one click runs
        // exactly one script.
        r.page().scripts.clear();
        r.click(selector);
        r.render();
        EXPECT_EQ(r.page().scripts, std::vector<std::string>{c.script});
    }
    // The swatches sit in their wrappers, without a label.
    EXPECT_EQ(r.html_of(".cue-rich-swatch-red"),
              "<div class=\"cue-rich-swatch cue-rich-swatch-red\"><button type=\"button\" class=\"button horizontal\" "
              "title=\"Red\"></button></div>");
}

struct EditCueText : DisplayWindowTest {
    // Cue "a" is the selected one, and "b" holds a < and a line feed, so its seed differs from its
    // stored text.
    EditCueText() {
        store->cues().write({cue_with("a", "Alpha"), cue_with("b", "a < b\nc")});
        store->selected_index().write(0);
    }
    // The window is tied to a cue id, not to a list position. The id need not exist in the store;
    // that is one of the tested cases.
    void open(const std::string& cue_id) {
        mount(reactive::component(edit_cue_text_window, CueWindowProps{cue_id, store.get(), nullptr}));
        render();
    }
    // The page's evaluations are not cleared here, so the size of the result counts the matching
    // scripts the page still holds, in the order they were run.
    std::vector<std::string> scripts_with(std::string_view part) const {
        std::vector<std::string> out;
        for (const auto& evaluation : page->evaluations)
            if (evaluation.script.find(part) != std::string::npos) out.push_back(evaluation.script);
        return out;
    }
    // Plays one report of the editor's input listener.
    void report(const std::string& json) {
        // Both parts must be in the script, so one that only mentions the wired mark is not taken
        // for the listener. The JSON goes in through that evaluation's own channel, the way the
        // page would send it. If no script matches, nothing is sent.
        for (auto& evaluation : page->evaluations)
            if (evaluation.script.find("cueRichWired") != std::string::npos &&
                evaluation.script.find("addEventListener") != std::string::npos)
                (void)evaluation.to_app.send(json);
        render();
    }
    // Gives an empty string when no editor is drawn, as after the window has lost its cue.
    std::string editor_id() {
        const auto* editor = r->dom().query(".cue-rich-editor");
        return editor ? *editor->attribute("id") : std::string();
    }
    // at() throws for an index outside the list, so a wrong index fails the test and does not read
    // past the end.
    const std::string& text_of(std::size_t index) const { return store->cues().peek().at(index).text; }
};

TEST_F(EditCueText, TheEditorIsWiredOnceWithTheCuesSeed) {
    open("b");
    const auto* editor = r->dom().query(".cue-rich-editor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(*editor->attribute("class"), "cue-rich-editor fill");
    EXPECT_EQ(*editor->attribute("contenteditable"), "true");
    // Only the prefix and the length of the id are fixed, so the expected scripts have to be built
    // with the id read from the page.
    const std::string id = editor_id();
    ASSERT_EQ(id.size(), std::string("cue-rich-").size() + 36);
    EXPECT_EQ(id.rfind("cue-rich-", 0), 0u);
    EXPECT_NE(r->html().find("container vertical stretch-2 padding"), std::string::npos);
    EXPECT_NE(r->dom().query(".cue-rich-toolbar"), nullptr);

    const auto wiring = scripts_with("cueRichWired");
    ASSERT_EQ(wiring.size(), 1u);
    EXPECT_EQ(wiring[0], tolvane::ui::windows::edit_cue_text::cue_rich_mount_script(id, "<div>a &lt; b<br>c</div>"));
    // These fragments pin three rules: the retry on animation frames stops once n reaches 120, the
    // element is marked as wired, and a report carries the editor's innerHTML under the type the
    // window accepts.
    for (const char* fragment : {"if (++n < 120) requestAnimationFrame(wire);", "el.dataset.cueRichWired = '1';",
                                 "tarsin.send({ type: 'cueRichInput', html: el.innerHTML });"})
        EXPECT_NE(wiring[0].find(fragment), std::string::npos) << fragment;
    // The seed travels as a JSON literal: a quote in the cue text cannot end the script's string.
    EXPECT_NE(wiring[0].find(R"(const seed = "<div>a &lt; b<br>c</div>";)"), std::string::npos);
}

TEST_F(EditCueText, ReportsAreStoredOtherValuesIgnored) {
    open("b");
    report(R"({"type":"cueRichInput","html":"<div><b>Hello</b></div>"})");
    EXPECT_EQ(text_of(1), "<div><b>Hello</b></div>");
    // The next three values have another type, a null html and no object at all. The text from the
    // first report must survive them, so a wrong write, even of an empty text, would show.
    report(R"({"type":"keydown","code":"KeyA"})");
    report(R"({"type":"cueRichInput","html":null})");
    report("[1, 2]");
    EXPECT_EQ(text_of(1), "<div><b>Hello</b></div>");
    EXPECT_EQ(text_of(0), "Alpha");
    // Our own writes are never sent back into the editor.
    EXPECT_TRUE(scripts_with("el.innerHTML = ").size() == 1u);
}

TEST_F(EditCueText, ATextChangedElsewhereIsSeededBackIntoTheEditor) {
    open("a");
    report(R"({"type":"cueRichInput","html":"<div>mine</div>"})");
    // Counted after the editor's own report, so the difference below belongs to the outside change
    // alone.
    const std::size_t before = page->evaluations.size();
    // Another writer (an undo, a paste of cues, the web remote) replaces the text.
    store->cue(0).update([](Cue& cue) { cue.text = "theirs & more"; });
    render();
    // Exactly one script is added. Its seed is built like the one on mount: the plain text "theirs
    // & more" is escaped and put in a div.
    ASSERT_EQ(page->evaluations.size(), before + 1);
    EXPECT_EQ(page->evaluations.back().script,
              tolvane::ui::windows::edit_cue_text::cue_rich_reseed_script(editor_id(), "<div>theirs &amp; more</div>"));
    // Editing continues from their text; a change of another cue re-seeds nothing.
    report(R"({"type":"cueRichInput","html":"<div>theirs &amp; more!</div>"})");
    store->cue(1).update([](Cue& cue) { cue.text = "other"; });
    render();
    // The count has not moved since the reseed, so neither the editor's own report nor the change
    // to cue "b" ran a script.
    EXPECT_EQ(page->evaluations.size(), before + 1);
    EXPECT_EQ(text_of(0), "<div>theirs &amp; more!</div>");
}

TEST_F(EditCueText, CtrlOnlyKeysFormatTheSelection) {
    open("a");
    struct Case {
        const char* json;
        std::vector<std::string> scripts;
    };
    // Shift or Alt beside Ctrl blocks a shortcut, but Meta does not: Digit2 with both Ctrl and
    // Meta still runs the blue script.
    const std::vector<Case> cases = {
        {R"({"type":"keydown","code":"Digit1","ctrl":true})", {toolbar::cue_rich_color_script("--cue-rich-color-red")}},
        {R"({"type":"keydown","code":"Digit2","ctrl":true,"meta":true})",
         {toolbar::cue_rich_color_script("--cue-rich-color-blue")}},
        {R"({"type":"keydown","code":"Digit3","ctrl":true})", {toolbar::cue_rich_color_script("--cue-rich-color-yellow")}},
        {R"({"type":"keydown","code":"Digit4","ctrl":true})", {toolbar::cue_rich_color_script("--cue-rich-color-green")}},
        {R"({"type":"keydown","code":"Digit5","ctrl":true})", {toolbar::cue_rich_color_script("--text-color-light")}},
        {R"({"type":"keydown","code":"KeyU","ctrl":true})", {std::string(toolbar::underline_script)}},
        {R"({"type":"keydown","code":"Digit1","ctrl":true,"shift":true})", {}},
        {R"({"type":"keydown","code":"Digit1","ctrl":true,"alt":true})", {}},
        {R"({"type":"keydown","code":"KeyU","ctrl":true,"shift":true})", {}},
        {R"({"type":"keydown","code":"Digit1"})", {}},
        {R"({"type":"keydown","code":"KeyB","ctrl":true})", {}},
        {R"({"type":"keyup","code":"Digit1","ctrl":true})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::size_t before = page->evaluations.size();
        send(c.json);
        std::vector<std::string> ran;
        // What the key added is compared as a whole list, so an empty expectation proves that
        // nothing ran.
        for (std::size_t i = before; i < page->evaluations.size(); ++i) ran.push_back(page->evaluations[i].script);
        EXPECT_EQ(ran, c.scripts);
    }
    EXPECT_TRUE(loop.closed.empty());
}

TEST_F(EditCueText, EscapeAnswersAnOpenAlertFirstThenClosesTheWindow) {
    open("a");
    auto replies = state::show_alert(alert(), state::AlertQuestion{});
    render();
    // Taken after the alert has been rendered, so scripts run for showing it are not blamed on the
    // key.
    const std::size_t before = page->evaluations.size();
    send(R"({"type":"keydown","code":"Digit1","ctrl":true})");
    EXPECT_EQ(page->evaluations.size(), before) << "the alert takes every key";
    send(R"({"type":"keydown","code":"Escape"})");
    EXPECT_FALSE(alert().peek().open);
    EXPECT_TRUE(loop.closed.empty());
    // The first Escape was used up by the alert. Only this second one reaches the window and
    // closes it.
    send(R"({"type":"keydown","code":"Escape"})");
    EXPECT_EQ(loop.closed, std::vector<webview_shell::WindowId>{42});
}

TEST_F(EditCueText, TheWindowClosesWhenItsCueIsGoneOrNeverWasThere) {
    open("b");
    // Removing "a" moves "b" from index 1 to 0. The window must find its cue by id, so the next
    // report has to land at index 0.
    store->cues().update([](std::vector<Cue>& cues) { cues.erase(cues.begin()); });
    render();
    EXPECT_TRUE(loop.closed.empty()) << "an index shift keeps the window on its cue";
    report(R"({"type":"cueRichInput","html":"<div>still b</div>"})");
    EXPECT_EQ(text_of(0), "<div>still b</div>");

    // Now "b" is gone and "c" stands at its old index, where a write by position would hit the
    // wrong cue.
    store->cues().write({cue_with("c", "Charlie")});
    render();
    EXPECT_EQ(loop.closed, std::vector<webview_shell::WindowId>{42});
    EXPECT_EQ(r->dom().query(".cue-rich-editor"), nullptr);
    // A report can still arrive through the old channel after the editor has left the page; it
    // must not end up in "c".
    report(R"({"type":"cueRichInput","html":"<div>late</div>"})");
    EXPECT_EQ(text_of(0), "Charlie");

    // Cleared so that the next expectation sees only the close asked for by the second window.
    loop.closed.clear();
    open("unknown");
    EXPECT_EQ(loop.closed, std::vector<webview_shell::WindowId>{42});
    EXPECT_EQ(r->dom().query(".cue-rich-editor"), nullptr);
}

}  // namespace
