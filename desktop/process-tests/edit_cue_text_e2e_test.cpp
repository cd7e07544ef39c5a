// The Edit cue text window in the running desk on a private display (xvfb-run -a): Ctrl+T on the
// main window opens "Tolvane - Edit cue text" for the selected cue; "Hello" typed over the selected
// text, Ctrl+A, a real click on "B" and Ctrl+S there save the cue's text with "Hello" in a bold
// element, and the main window's cue-text panel shows it at font weight 700; "Hello" typed as soon
// as the window is on the display replaces the text all the same. Keys and the click come from
// xdotool (XTEST), the pages are read through the desk's page-query seam.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"

namespace process_test_support::edit_cue_text_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* editor_title = "Tolvane - Edit cue text";

class EditCueTextDesk : public PrivateDeskTest {
protected:
    EditCueTextDesk() : PrivateDeskTest("edit-cue-text-e2e") {}
    void SetUp() override {
        prepare_private_desk(root_, page_queries());
        fs::create_directories(root_ / "show");
        std::ofstream(show_path()) << project_xml(
            output_xml("out-1", "Main", "wasapi:none"),
            cue_xml("cue-one", "Opening", 1, "", "House lights") + cue_xml("cue-two", "Interval", 2, ""), "out-1");
        written_ = fs::last_write_time(show_path());
    }

    // The desk on the show, then Ctrl+T on its main window: the editor's X window, empty when
    // either did not show (each failure said).
    std::string open_editor(DeskPage& page) {
        const std::string main_window =
            start_desk_on(TOLVANE_BINARY, show_path(), page, {"Opening", "Interval"}, pid_);
        if (main_window.empty()) {
            ADD_FAILURE() << "the desk never showed the show: " << page.last_error();
            return {};
        }
        press(main_window, "ctrl+t");
        std::string editor_window;
        if (!wait_until([&] { return !(editor_window = window_named("^Tolvane - Edit cue text$")).empty(); }, 30s))
            ADD_FAILURE() << "no Edit cue text window";
        return editor_window;
    }

    // Ctrl+S in `window`, then the show file once it is written again with `part` in it (what it
    // holds after 30 s otherwise, a failure said).
    std::string save_in(const std::string& window, const std::string& part) {
        press(window, "ctrl+s");
        std::string saved;
        EXPECT_TRUE(wait_until(
            [&] {
                saved = read_file(show_path());
                return fs::last_write_time(show_path()) != written_ && saved.find(part) != std::string::npos;
            },
            30s))
            << "never saved with \"" << part << "\":\n" << saved;
        return saved;
    }

    fs::file_time_type written_;
};

TEST_F(EditCueTextDesk, CtrlTOpensTheSelectedCueAndBoldTypedTextIsSavedAndShown) {
    DeskPage page(page_queries());
    const std::string editor_window = open_editor(page);
    ASSERT_FALSE(editor_window.empty());
    // Opened focused with the whole text selected, so the first keystroke replaces it.
    const std::string wired = "const ed = document.querySelector('.cue-rich-editor'); "
                              "return !!ed && ed.dataset.cueRichWired === '1' && document.activeElement === ed && "
                              "window.getSelection().toString();";
    ASSERT_TRUE(wait_until([&] { return page.query(wired, editor_title) == "House lights"; }, 30s))
        << "the editor never showed the selected cue's text selected: " << page.last_error();

    press(editor_window, "H");
    (void)run("xdotool type --delay 30 'ello'");
    ASSERT_TRUE(wait_until([&] {
        return page.query("return document.querySelector('.cue-rich-editor').textContent;", editor_title) == "Hello";
    }, 15s));
    press(editor_window, "ctrl+a");
    ASSERT_TRUE(page.click("button[title=\"Bold\"]", editor_window, editor_title));
    ASSERT_TRUE(wait_until([&] {
        return page.query("return !!document.querySelector('.cue-rich-editor [style*=\"bold\"], .cue-rich-editor b');",
                          editor_title) == true;
    }, 15s))
        << "the click never made the text bold";
    const std::string saved = save_in(editor_window, "Hello");
    // The text attribute holds the markup escaped: "Hello" inside a bold span the sanitiser kept.
    EXPECT_NE(saved.find("font-weight: bold;&quot;&gt;Hello&lt;/span&gt;"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("House lights"), std::string::npos) << saved;

    // The main window's cue-text panel shows the selected cue's new text in bold.
    const std::string shown = "const b = document.querySelector('.cue-text-body'); if (!b) return null; "
                              "const w = document.createTreeWalker(b, NodeFilter.SHOW_TEXT); let n; "
                              "while ((n = w.nextNode())) if (n.data.includes('Hello')) "
                              "return getComputedStyle(n.parentElement).fontWeight; return null;";
    std::optional<nlohmann::json> weight;
    EXPECT_TRUE(wait_until([&] { return (weight = page.query(shown)) == "700"; }, 15s))
        << (weight ? weight->dump() : page.last_error());
}

// Typed as soon as the window is on the display, without waiting for its editor: the keys replace
// the cue's text, whole, as they do once it shows selected.
TEST_F(EditCueTextDesk, TextTypedAsTheWindowShowsReplacesTheCuesText) {
    DeskPage page(page_queries());
    const std::string editor_window = open_editor(page);
    ASSERT_FALSE(editor_window.empty());
    // The window takes the focus as a window manager gives it to a new window; the keys follow at once.
    (void)run("xdotool windowfocus " + editor_window + " type --delay 30 'Hello'");
    std::optional<nlohmann::json> text;
    EXPECT_TRUE(wait_until([&] {
        return (text = page.query("return document.querySelector('.cue-rich-editor')?.textContent ?? null;",
                                  editor_title)) == "Hello";
    }, 15s))
        << (text ? text->dump() : page.last_error());
    const std::string saved = save_in(editor_window, "Hello");
    EXPECT_EQ(saved.find("House lights"), std::string::npos) << saved;
}

}  // namespace
}  // namespace process_test_support::edit_cue_text_e2e_test
