// The tags editor in the running desk on a private display (xvfb-run -a), with keys and clicks from xdotool (XTEST)
// and the page read through the desk's page-query seam. The show has the tag "Band" and one cue whose two tracks
// carry a condition on it (one beside a condition on "Smoke").
// - The top bar's Tags button opens the popup with the focus in its new-tag field: "Lights" typed and Return adds
//   it at its sorted place; Ctrl+S writes it into the file.
// - "Remove tag" on "Band" asks "Remove Tag"; Remove takes the tag and both tracks' conditions on it, and Ctrl+S
//   writes the show without them, the condition on "Smoke" kept.
// - In the Edit Cue window, the second track's Tags popup: Smoke's name and status buttons make the track
//   require it on, and Ctrl+S writes that condition.
// - Typed at once behind the click that opens the popup, without waiting for its field's focus, "Act 2" and Return
//   go into the field in order: the tag is added and saved, and its Space played no cue.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"

namespace process_test_support::tags_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* tags_button = ".top-bar .button:has(img[src*='/tags'])";
// The popup's rows: the name button of each (the first button of a row).
constexpr const char* tag_names =
    ".top-bar .popup-button-content .vertical.stretch-2 > .horizontal > .button:has(.text-left)";

class TagsDesk : public PrivateDeskTest {
protected:
    TagsDesk() : PrivateDeskTest("tags-e2e") {}
    void SetUp() override {
        prepare_private_desk(root_, page_queries());
        fs::create_directories(root_ / "show");
        std::ofstream(show_path()) << project_xml(
            "",
            cue_xml("cue-1", "Opening", 1,
                    control_xml("trk-1", "One", "/one",
                                "<tag id=\"tag-band\" requiresactive=\"True\"/>"
                                "<tag id=\"tag-smoke\" requiresactive=\"False\"/>") +
                        control_xml("trk-2", "Two", "/two", "<tag id=\"tag-band\" requiresactive=\"False\"/>")),
            "",
            "<tags><tag name=\"Band\" id=\"tag-band\" active=\"False\"/>"
            "<tag name=\"Smoke\" id=\"tag-smoke\" active=\"True\"/></tags>");
    }

    std::vector<std::string> listed() { return page_.texts(tag_names); }
    // Ctrl+S, then the file once it holds `part` (or what it holds after 30 s).
    std::string save_until(const std::string& part, bool present) {
        press(main_window_, "ctrl+s");
        std::string text;
        wait_until(
            [&] {
                text = read_file(show_path());
                return (text.find(part) != std::string::npos) == present;
            },
            30s);
        return text;
    }

    DeskPage page_{page_queries()};
    std::string main_window_;
};

TEST_F(TagsDesk, TypedTagIsSavedARemovalTakesItsConditionsAndATracksConditionIsSetInEditCue) {
    main_window_ = start_desk_on(TOLVANE_BINARY, show_path(), page_, {"Opening"}, pid_);
    ASSERT_FALSE(main_window_.empty()) << "the desk never showed the show: " << page_.last_error();

    ASSERT_TRUE(page_.click(tags_button, main_window_)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return listed() == std::vector<std::string>{"Band", "Smoke"}; }, 10s))
        << testing::PrintToString(listed());
    // The new-tag field takes the focus as the popup opens.
    ASSERT_TRUE(wait_until(
        [&] {
            return page_.query("return document.activeElement?.placeholder ?? null") ==
                   nlohmann::json("Enter new tag name");
        },
        10s));
    (void)focus_window(main_window_);
    (void)run("xdotool type --delay 20 'Lights'");
    ASSERT_TRUE(wait_until(
        [&] {
            return page_.query("return document.activeElement?.value ?? null") == nlohmann::json("Lights");
        },
        10s));
    press(main_window_, "Return");
    EXPECT_TRUE(wait_until([&] { return listed() == std::vector<std::string>{"Band", "Lights", "Smoke"}; }, 10s))
        << testing::PrintToString(listed());

    std::string text = save_until("name=\"Lights\"", true);
    ASSERT_NE(text.find("<tag name=\"Lights\" id=\""), std::string::npos) << text;
    EXPECT_NE(text.find("tag-band"), std::string::npos) << text;

    // Remove on Band's row asks first; Remove confirms.
    ASSERT_TRUE(page_.click(std::string(".top-bar .popup-button-content .horizontal:has(.text-left) "
                                        ".button:has(img[src*='/x'])"),
                            main_window_))
        << page_.last_error();
    ASSERT_TRUE(wait_until(
        [&] { return page_.texts(".alert-card .alert-title") == std::vector<std::string>{"Remove Tag"}; }, 10s))
        << "no question";
    EXPECT_EQ(listed().size(), 3u) << "nothing removed before the answer";
    ASSERT_TRUE(page_.click(".alert-button-danger", main_window_)) << page_.last_error();
    EXPECT_TRUE(wait_until([&] { return listed() == std::vector<std::string>{"Lights", "Smoke"}; }, 10s))
        << testing::PrintToString(listed());

    text = save_until("tag-band", false);
    EXPECT_EQ(text.find("tag-band"), std::string::npos) << "the tag and both conditions on it are gone:\n" << text;
    EXPECT_NE(text.find("<tag id=\"tag-smoke\" requiresactive=\"False\""), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"Lights\""), std::string::npos) << text;

    // The second track's conditions in the Edit Cue window (Ctrl+E on the selected cue): Smoke's name button
    // makes it "requires off", its status button "requires on".
    ASSERT_TRUE(page_.click(tags_button, main_window_)) << page_.last_error();  // the popup closed
    ASSERT_TRUE(wait_until([&] { return listed().empty(); }, 10s));
    ASSERT_TRUE(page_.click("#cue-1 .marquee-text", main_window_)) << page_.last_error();
    press(main_window_, "ctrl+e");
    std::string edit_window;
    ASSERT_TRUE(wait_until([&] { return !(edit_window = window_named("^" + std::string(edit_cue_title) + "$")).empty(); },
                           30s))
        << "no Edit Cue window";
    ASSERT_TRUE(wait_until([&] { return page_.element_rect("#trk-2", edit_window, edit_cue_title).has_value(); }, 20s));
    ASSERT_TRUE(page_.click("#trk-2", edit_window, edit_cue_title)) << page_.last_error();
    const std::string trigger = ".edit-cue-window .content-panel .button:has(img[src*='/tags'])";
    ASSERT_TRUE(wait_until([&] { return page_.element_rect(trigger, edit_window, edit_cue_title).has_value(); }, 20s));
    ASSERT_TRUE(page_.click(trigger, edit_window, edit_cue_title)) << page_.last_error();
    const std::string grid = ".edit-cue-window .popup-button-content .grid-2 > .button";
    const auto cells = [&] { return page_.texts(grid, edit_cue_title); };
    ASSERT_TRUE(wait_until(
        [&] { return cells() == std::vector<std::string>{"Lights", "not required", "Smoke", "not required"}; }, 10s))
        << testing::PrintToString(cells());
    ASSERT_TRUE(page_.click(grid + ":nth-child(3)", edit_window, edit_cue_title)) << page_.last_error();
    ASSERT_TRUE(wait_until(
        [&] { return cells() == std::vector<std::string>{"Lights", "not required", "Smoke", "requires off"}; }, 10s))
        << testing::PrintToString(cells());
    ASSERT_TRUE(page_.click(grid + ":nth-child(4)", edit_window, edit_cue_title)) << page_.last_error();
    ASSERT_TRUE(wait_until(
        [&] { return cells() == std::vector<std::string>{"Lights", "not required", "Smoke", "requires on"}; }, 10s))
        << testing::PrintToString(cells());

    text = save_until("requiresactive=\"True\"", true);
    const auto second = text.find("id=\"trk-2\"");
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_NE(text.find("<tag id=\"tag-smoke\" requiresactive=\"True\"", second), std::string::npos) << text;
}

TEST_F(TagsDesk, KeysTypedAtOnceBehindThePopupsClickGoIntoItsField) {
    main_window_ = start_desk_on(TOLVANE_BINARY, show_path(), page_, {"Opening"}, pid_);
    ASSERT_FALSE(main_window_.empty()) << "the desk never showed the show: " << page_.last_error();

    // The click and the keys in one run of xdotool, without waiting for the field to take the focus.
    ASSERT_TRUE(page_.point_at(tags_button, main_window_)) << page_.last_error();
    (void)focus_window(main_window_);
    (void)run("xdotool click 1 type --delay 15 'Act 2'; xdotool key Return");
    EXPECT_TRUE(wait_until([&] { return listed() == std::vector<std::string>{"Act 2", "Band", "Smoke"}; }, 10s))
        << "the typed tag, whole, added by its Return: " << testing::PrintToString(listed());

    const std::string text = save_until("name=\"Act 2\"", true);
    EXPECT_NE(text.find("<tag name=\"Act 2\" id=\""), std::string::npos) << text;
    EXPECT_EQ(text.find("finished="), std::string::npos) << "the Space typed into the field played the cue:\n" << text;
}

}  // namespace
}  // namespace process_test_support::tags_e2e_test
