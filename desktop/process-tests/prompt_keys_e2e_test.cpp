// Where the keyboard goes in the running desk on a private display (xvfb-run -a), with keys and
// clicks from xdotool (XTEST) and the page read through the desk's page-query seam. The show has
// one cue whose control track waits a minute, so it stays playing until something stops it.
// - The New Group prompt takes the keyboard as it opens: "Music" and Return name the group
//   "Music" (not the suggested "Group 1"), and Ctrl+S writes it; so do "Music" and Return typed at
//   once behind the click that opens it.
// - Escape in the tags popup's new-tag field stops all at once, closes the popup and drops the
//   typed text.
// - Ctrl+Q with unsaved changes asks before it closes anything: the Clock window stays open while
//   the question shows and after Cancel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"

namespace process_test_support::prompt_keys_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* clock_title = "Tolvane - Clock";
constexpr const char* tags_button = ".top-bar .button:has(img[src*='/tags'])";
constexpr const char* playing_row = ".cue-list .cue-row.playing";

// A control track that sends after a minute: its cue plays until it is stopped.
std::string waiting_control_xml() {
    return "<control name=\"Later\" id=\"trk-1\" trigger=\"ImmediateWithDelay\" delay=\"00:01:00\" marker=\"0\" "
           "device=\"\" cmd_family=\"Resolume\" cmd_type=\"Custom\" cmd_value=\"/later\"/>";
}

class PromptKeysDesk : public PrivateDeskTest {
protected:
    PromptKeysDesk() : PrivateDeskTest("prompt-keys-e2e") {}
    void SetUp() override {
        prepare_private_desk(root_, page_queries());
        fs::create_directories(root_ / "show");
        std::ofstream(show_path()) << project_xml("", cue_xml("cue-1", "Opening", 1, waiting_control_xml()));
        main_window_ = start_desk_on(TOLVANE_BINARY, show_path(), page_, {"Opening"}, pid_);
        ASSERT_FALSE(main_window_.empty()) << "the desk never showed the show: " << page_.last_error();
    }

    std::string active_field(const std::string& property) {
        const auto value = page_.query("const e = document.activeElement; return e && e.tagName === 'INPUT' ? e." +
                                       property + " : null");
        return value && value->is_string() ? value->get<std::string>() : std::string("(no field)");
    }
    bool playing() { return !page_.texts(playing_row).empty(); }
    // The cue row clicked, then Space: the cue plays.
    void play_the_cue() {
        ASSERT_TRUE(page_.click("#cue-1 .marquee-text", main_window_)) << page_.last_error();
        press(main_window_, "space");
        ASSERT_TRUE(wait_until([&] { return playing(); }, 15s)) << "the cue never played";
    }

    DeskPage page_{page_queries()};
    std::string main_window_;
};

TEST_F(PromptKeysDesk, TheGroupNamePromptTakesTheKeyboardAsItOpens) {
    ASSERT_TRUE(page_.click(".group-tabs .add-group", main_window_)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return page_.texts(".alert-card .alert-title") == std::vector<std::string>{"New Group"}; },
                           10s))
        << "no New Group prompt";
    // Typed at once, as an operator would: no click into the field first.
    EXPECT_TRUE(wait_until([&] { return active_field("value") == "Group 1"; }, 10s))
        << "the prompt's field has no focus: " << active_field("value");
    (void)focus_window(main_window_);
    (void)run("xdotool type --delay 20 'Music'");
    press(main_window_, "Return");
    ASSERT_TRUE(wait_until([&] { return page_.texts(".alert-card").empty(); }, 10s)) << "the prompt stayed";
    std::string text;
    EXPECT_TRUE(save_until(main_window_, show_path(), "<group ", text)) << text;
    EXPECT_NE(text.find("name=\"Music\""), std::string::npos) << text;
    EXPECT_EQ(text.find("Group 1"), std::string::npos) << text;
}

TEST_F(PromptKeysDesk, KeysTypedAtOnceBehindTheClickThatOpensThePromptNameTheGroup) {
    // The click and the keys in one run of xdotool, without waiting for the prompt or its field.
    ASSERT_TRUE(page_.point_at(".group-tabs .add-group", main_window_)) << page_.last_error();
    (void)focus_window(main_window_);
    (void)run("xdotool click 1 type --delay 20 'Music'; xdotool key Return");
    ASSERT_TRUE(wait_until([&] { return page_.texts(".group-tabs .tab-btn").size() >= 2; }, 10s))
        << "no group made: " << testing::PrintToString(page_.texts(".group-tabs .tab-btn"));
    EXPECT_TRUE(wait_until([&] { return page_.texts(".alert-card").empty(); }, 10s)) << "the prompt stayed";
    std::string text;
    EXPECT_TRUE(save_until(main_window_, show_path(), "<group ", text)) << text;
    EXPECT_NE(text.find("name=\"Music\""), std::string::npos) << text;
}

TEST_F(PromptKeysDesk, EscapeInTheTagsFieldStopsAllClosesThePopupAndDropsWhatWasTyped) {
    play_the_cue();
    ASSERT_TRUE(page_.click(tags_button, main_window_)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return active_field("placeholder") == "Enter new tag name"; }, 10s))
        << "the new-tag field has no focus";
    (void)focus_window(main_window_);
    (void)run("xdotool type --delay 20 'Smo'");
    ASSERT_TRUE(wait_until([&] { return active_field("value") == "Smo"; }, 10s));
    // In the main window Escape is the panic key from any focus: the first one stops all.
    press(main_window_, "Escape");
    EXPECT_TRUE(wait_until([&] { return !playing(); }, 15s)) << "the Escape in the tags field did not stop all";
    EXPECT_TRUE(wait_until([&] { return page_.texts(".top-bar .popup-button-content").empty(); }, 10s))
        << "Escape in the field left the popup open";
    EXPECT_EQ(active_field("value"), "(no field)") << "the keyboard stayed in a field";
    ASSERT_TRUE(page_.click(tags_button, main_window_)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return active_field("placeholder") == "Enter new tag name"; }, 10s));
    EXPECT_EQ(active_field("value"), "") << "the text typed before the Escape is dropped";
}

TEST_F(PromptKeysDesk, QuitAsksBeforeItClosesTheOtherWindowsAndCancelKeepsThem) {
    // An unsaved change: a new group named as suggested.
    ASSERT_TRUE(page_.click(".group-tabs .add-group", main_window_)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return !page_.texts(".alert-card").empty(); }, 10s)) << "no New Group prompt";
    ASSERT_TRUE(page_.click(".alert-button-submit", main_window_)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return page_.texts(".alert-card").empty(); }, 10s));

    // View is the menu right of File; Clock Window is its second item.
    press(main_window_, "--delay 100 F10 Right Down Down Return");
    ASSERT_TRUE(wait_until([&] { return !window_named(std::string("^") + clock_title + "$").empty(); }, 30s))
        << "no Clock window";

    press(main_window_, "ctrl+q");
    ASSERT_TRUE(wait_until([&] { return page_.texts(".alert-card .alert-title") == std::vector<std::string>{"Exit"}; },
                           10s))
        << "no question";
    EXPECT_FALSE(window_named(std::string("^") + clock_title + "$").empty()) << "closed before the question";
    press(main_window_, "Escape");  // Cancel
    ASSERT_TRUE(wait_until([&] { return page_.texts(".alert-card").empty(); }, 10s)) << "the question stayed";
    // The Clock window still draws its time: it is open, not on its way out.
    EXPECT_TRUE(wait_until([&] { return !page_.texts(".clock-window .text-auto-size", clock_title).empty(); }, 10s));
    EXPECT_FALSE(window_named(std::string("^") + clock_title + "$").empty()) << "a cancelled quit closed the Clock";
}

}  // namespace
}  // namespace process_test_support::prompt_keys_e2e_test
