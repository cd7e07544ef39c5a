// The Cue Text window's root on a TestRenderer: the text of the cue at the selection, or "No cue
// text" for an index past the list or a text that shows nothing, followed live through selection
// changes and edits; kept above other windows; Escape closes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/windows/cue_text_viewer/cue_text_viewer_window.hpp"

#include "../clock_window/display_window_harness.hpp"

namespace {

using namespace display_window_test;
using tolvane::engine::Cue;
using tolvane::ui::windows::StoreWindowProps;
using tolvane::ui::windows::cue_text_viewer::cue_text_viewer_window;

Cue cue_with(std::string id, std::string text) { return {.id = std::move(id), .text = std::move(text)}; }

struct Viewer : DisplayWindowTest {
    void mount_viewer() { mount(reactive::component(cue_text_viewer_window, StoreWindowProps{store.get()})); }
    void set_cues(std::vector<Cue> cues, std::uint64_t selected) {
        store->cues().write(std::move(cues));
        store->selected_index().write(selected);
        render();
    }
    // "No cue text", or the inner markup of the cue-text view's body.
    std::string shown() {
        if (const auto* empty = r->dom().query(".empty-state")) {
            return empty->children.empty() ? "(empty label)" : empty->children.at(0)->text;
        }
        const auto* body = r->dom().query(".cue-text-body");
        return body ? body->inner_html.value_or("(no markup)") : "(nothing)";
    }
};

TEST_F(Viewer, ShowsTheSelectedCuesTextOrNoCueText) {
    struct Case {
        const char* name;
        std::vector<Cue> cues;
        std::uint64_t selected;
        std::string shown;
    };
    const Case cases[] = {
        {"an empty project", {}, 0, "No cue text"},
        {"an index past the list", {cue_with("a", "Hello")}, 1, "No cue text"},
        {"the text of the selected cue", {cue_with("a", "First"), cue_with("b", "Second")}, 1, "Second"},
        {"plain text is escaped", {cue_with("a", "a < b")}, 0, "a &lt; b"},
        {"spaces and line breaks only", {cue_with("a", " \n\t \n")}, 0, "No cue text"},
        {"markup holding only non-breaking spaces", {cue_with("a", "<div>&nbsp; &nbsp;</div>")}, 0, "No cue text"},
        {"markup with an empty list item", {cue_with("a", "<ul><li></li></ul>")}, 0, "<ul><li></li></ul>"},
        {"a cue without text", {cue_with("a", "")}, 0, "No cue text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mount_viewer();
        set_cues(c.cues, c.selected);
        EXPECT_EQ(shown(), c.shown);
        EXPECT_NE(r->html().find("class=\"center-container full overflow-hidden cue-text-fill\""), std::string::npos);
    }
}

TEST_F(Viewer, FollowsTheSelectionTheCueListAndEditsOfTheShownText) {
    mount_viewer();
    set_cues({cue_with("a", "Alpha"), cue_with("b", "Bravo")}, 0);
    EXPECT_EQ(shown(), "Alpha");

    store->selected_index().write(1);
    render();
    EXPECT_EQ(shown(), "Bravo");

    // An edit of the shown cue (the Edit cue text window writes the cue's text).
    store->cue(1).update([](Cue& cue) { cue.text = "<div><b>Bravo</b> two</div>"; });
    render();
    EXPECT_EQ(shown(), "<div><b>Bravo</b> two</div>");

    // The cue removed under the selection: nothing to show, until the index leads to a cue again.
    store->cues().update([](std::vector<Cue>& cues) { cues.pop_back(); });
    render();
    EXPECT_EQ(shown(), "No cue text");
    store->cues().update([](std::vector<Cue>& cues) { cues.push_back(cue_with("c", "Charlie")); });
    render();
    EXPECT_EQ(shown(), "Charlie");
}

TEST_F(Viewer, TheViewNeverScrollsACueListAndTheWindowStaysAbove) {
    mount_viewer();
    set_cues({cue_with("a", "One"), cue_with("b", "Two")}, 1);
    const auto* content = r->dom().query(".cue-text-content");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(*content->attribute("data-cue-scroll-pos"), "0");
    EXPECT_EQ(*content->attribute("data-scroll-after-fit"), "0");
    EXPECT_EQ(webview->keep_above, std::vector<bool>{true});
    send(R"({"type":"keydown","code":"Escape"})");
    EXPECT_EQ(loop.closed, std::vector<webview_shell::WindowId>{42});
}

}  // namespace
