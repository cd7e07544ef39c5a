// Import Cues in the running desk on a private display (xvfb-run -a), with keys and clicks from
// xdotool (XTEST) and the pages read through the desk's page-query seam. The open show has two cues
// and the output "Main"; the other show, in a folder of its own, has five cues on its outputs
// "Main" and "Stage".
// - File > Import Cues by keys (F10, Up five times, Return); the GTK file dialog answered by typing
//   the other show's path (Ctrl+L, the path, Return).
// - The window lists the five cues; two of them picked by clicks, Import: the main list shows them
//   after the show's own cues and the window is gone.
// - Ctrl+S: the saved file holds the two copies with fresh ids, one on the show's own "Main" (the
//   output of the same name), one on a new output "Stage", their audio paths resolved against the
//   other show's folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"

namespace process_test_support::import_cues_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A project's name is its file name.
constexpr const char* import_title = "Tolvane - Import cues from other.tvproject";

// `title` as an xdotool name pattern: its dots stand for themselves.
std::string dotted(const std::string& title) {
    std::string out;
    for (char c : title) out += c == '.' ? std::string("\\.") : std::string(1, c);
    return out;
}

std::string take_xml(const std::string& id, const std::string& path, const std::string& output,
                     const std::string& output_name) {
    return audio_xml({.id = id, .name = "Take", .path = path, .relpath = path, .output = output,
                      .output_name = output_name});
}

// The `<cue ...>` element of the saved file named `name`, empty when there is none.
std::string cue_element(const std::string& text, const std::string& name) {
    const auto at = text.find("<cue name=\"" + name + "\"");
    if (at == std::string::npos) return {};
    return text.substr(at, text.find("</cue>", at) - at);
}
// The value of `attribute` in the first tag of `element` that has it.
std::string attribute(const std::string& element, const std::string& attribute) {
    const std::string key = " " + attribute + "=\"";
    const auto at = element.find(key);
    if (at == std::string::npos) return {};
    const auto from = at + key.size();
    return element.substr(from, element.find('"', from) - from);
}

class ImportCuesDesk : public PrivateDeskTest {
protected:
    ImportCuesDesk() : PrivateDeskTest("import-cues-e2e") {}
    void SetUp() override {
        prepare_private_desk(root_, page_queries());
        fs::create_directories(root_ / "show");
        fs::create_directories(root_ / "other");
        std::ofstream(show_path()) << project_xml(
            output_xml("out-1", "Main"),
            cue_xml("own-a", "Cue A", 1, take_xml("own-ta", "/audio/a.wav", "out-1", "Main")) +
                cue_xml("own-b", "Cue B", 2, take_xml("own-tb", "/audio/b.wav", "out-1", "Main")));
        std::string cues;
        const char* names[] = {"Source one", "Source two", "Source three", "Source four", "Source five"};
        for (int i = 0; i < 5; ++i) {
            const bool stage = i == 3;
            const std::string n = std::to_string(i + 1);
            cues += cue_xml("src-c" + n, names[i], 10 + i,
                            take_xml("src-t" + n, "audio/take" + n + ".wav", stage ? "src-stage" : "src-main",
                                      stage ? "Stage" : "Main"));
        }
        std::ofstream(other_path()) << project_xml(output_xml("src-main", "Main") + output_xml("src-stage", "Stage"),
                                                   cues);
    }

    fs::path other_path() const { return root_ / "other" / "other.tvproject"; }
    std::vector<std::string> main_list() { return page_.texts(".cue-list .cue-row .marquee-text"); }
    // The desk's shown windows other than `except`.
    std::vector<std::string> other_windows(const std::vector<std::string>& except) {
        std::vector<std::string> out;
        for (const auto& id : windows_of(pid_))
            if (std::find(except.begin(), except.end(), id) == except.end()) out.push_back(id);
        return out;
    }

    DeskPage page_{page_queries()};
};

TEST_F(ImportCuesDesk, TwoOfFiveCuesPickedByClicksAreImportedOnMappedOutputsAndSaved) {
    std::string main_window = start_desk_on(TOLVANE_BINARY, show_path(), page_, {"Cue A", "Cue B"}, pid_);
    ASSERT_FALSE(main_window.empty()) << "the desk never showed the show: " << page_.last_error();
    // The pointer away from where the menu opens, so that only the keys choose.
    DeskPage::move_pointer_away();

    // File > Import Cues: F10 opens File with nothing chosen, and Up chooses from its bottom, where
    // Import Cues is the fifth item.
    press(main_window, "--delay 100 F10 Up Up Up Up Up Return");
    std::string dialog;
    ASSERT_TRUE(wait_until(
        [&] {
            const auto others = other_windows({main_window});
            if (others.empty()) return false;
            dialog = others.front();
            return true;
        },
        60s))
        << "no file dialog";
    std::this_thread::sleep_for(500ms);  // the dialog takes its keys once it is mapped and focused
    press(dialog, "ctrl+l");
    (void)focus_window(dialog);
    (void)run("xdotool type --delay 20 '" +
              other_path().string() + "'");
    press(dialog, "Return");

    std::string window;
    ASSERT_TRUE(wait_until([&] { return !(window = window_named("^" + dotted(import_title) + "$")).empty(); },
                           60s))
        << "the Import Cues window never opened";
    const std::string rows = ".pick-list .cue-row";
    ASSERT_TRUE(wait_until([&] { return page_.texts(rows + " .nowrap-elipsis", import_title).size() == 5; }, 30s))
        << page_.last_error();
    EXPECT_EQ(page_.texts(".footer-summary", import_title), std::vector<std::string>{"0 of 5 cues selected"});

    // Rows and separators alternate in the list: row k (from 1) is child 2k - 1.
    ASSERT_TRUE(page_.click(rows + ":nth-child(3)", window, import_title)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return page_.texts(".footer-summary", import_title) ==
                                        std::vector<std::string>{"1 of 5 cues selected"}; }, 10s));
    ASSERT_TRUE(page_.click(rows + ":nth-child(7)", window, import_title)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return page_.texts(".alert-button-submit button", import_title) ==
                                        std::vector<std::string>{"Import 2 cues"}; }, 10s));
    EXPECT_EQ(page_.texts(".form-grid > .label", import_title), (std::vector<std::string>{"Main", "Stage"}));
    EXPECT_EQ(page_.texts(".form-grid .dropdown-container > button", import_title),
              (std::vector<std::string>{"Main", "Import as new output"}));

    ASSERT_TRUE(page_.click(".alert-button-submit button", window, import_title)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return main_list().size() == 4; }, 30s)) << page_.last_error();
    EXPECT_EQ(main_list(), (std::vector<std::string>{"Cue A", "Cue B", "Source two", "Source four"}));
    EXPECT_TRUE(wait_until([&] { return window_named("^" + dotted(import_title) + "$").empty(); }, 30s))
        << "the window stayed after Import";

    std::string text;
    ASSERT_TRUE(save_until(main_window, show_path(), "Source four", text)) << text;
    const std::string two = cue_element(text, "Source two");
    const std::string four = cue_element(text, "Source four");
    ASSERT_FALSE(two.empty()) << text;
    ASSERT_FALSE(four.empty()) << text;
    EXPECT_NE(attribute(two, "id"), "src-c2");
    EXPECT_NE(attribute(four, "id"), "src-c4");
    EXPECT_NE(attribute(two, "id"), attribute(four, "id"));
    EXPECT_EQ(text.find("src-"), std::string::npos) << "no id of the other show is left: " << text;
    EXPECT_EQ(attribute(two, "output"), "out-1") << two;
    EXPECT_EQ(attribute(two, "outputname"), "Main") << two;
    const std::string stage = attribute(four, "output");
    EXPECT_NE(text.find(output_xml(stage, "Stage").substr(0, 40)), std::string::npos)
        << "a new output Stage under the track's id: " << text;
    EXPECT_EQ(attribute(four, "outputname"), "Stage") << four;
    EXPECT_EQ(attribute(four, "path"), (root_ / "other" / "audio" / "take4.wav").string()) << four;
}

}  // namespace
}  // namespace process_test_support::import_cues_e2e_test
