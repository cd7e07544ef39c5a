// The Edit Cue window in the running desk on a private display (xvfb-run -a): Ctrl+E on the main
// window opens "Tolvane - Edit Cue" for the selected first cue; its name typed there (click, Ctrl+A,
// the text) and its lock button clicked are in the project file once Ctrl+S has saved it, and
// nothing else in the file changed; a name typed just before the window is closed is saved by the
// main window's Ctrl+S. Keys and clicks come from xdotool (XTEST), the page is read through the
// desk's page-query seam.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "child_process.hpp"
#include "desk_page.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using process_test_support::DeskPage;
using process_test_support::run;
using process_test_support::wait_until;

constexpr const char* edit_cue_title = "Tolvane - Edit Cue";

std::string cue_xml(const std::string& name, const std::string& id, int number) {
    return "<cue name=\"" + name + "\" id=\"" + id + "\" number=\"" + std::to_string(number) +
           "\" loop=\"False\" randomize=\"False\" locked=\"False\" autostart=\"False\" starttime=\"00:00:00\" "
           "endtime=\"00:00:00\" text=\"\" group=\"\"><tracks></tracks></cue>\n";
}

void replace_once(std::string& text, const std::string& from, const std::string& to) {
    if (const auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class EditCueDesk : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("edit-cue-e2e-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "config/welund/player/config");
        fs::create_directories(root_ / "show");
        fs::create_directories(page_queries());
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        ::setenv("TOLVANE_SERVER_URL", "http://127.0.0.1:9", 1);  // the update check fails at once
        ::setenv("TOLVANE_TEST_PAGE_QUERIES", page_queries().c_str(), 1);
        ::unsetenv("TOLVANE_MULTI_INSTANCE");
        std::ofstream(root_ / "config/welund/player/config/settings.ron")
            << "(server_enabled: false, osc_enabled: false, broadcast_discovery: false)\n";
        std::ofstream(show_path())
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project version=\"1795892072\" "
               "versiondisplay=\"2026.11.28-1954\">\n<settings "
               "defaultoutput=\"out-1\"/><tags/><groups/><outputs><output name=\"Main\" id=\"out-1\" "
               "editable=\"True\" type=\"WASAPI\" mix=\"Stereo\" offset=\"0\" device=\"wasapi:none\" backup=\"\" "
               "volume=\"1\"/></outputs>"
               "<control_devices/><timecodes/><mididevices/>\n<cues>\n"
            << cue_xml("Opening", "cue-one", 1) << cue_xml("Interval", "cue-two", 2) << "</cues>\n</project>\n";
        written_ = fs::last_write_time(show_path());
    }
    void TearDown() override {
        if (pid_ != 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (!HasFailure()) fs::remove_all(root_);
    }

    fs::path page_queries() const { return root_ / "page-queries"; }
    fs::path show_path() const { return root_ / "show" / "show.tvproject"; }
    static std::string window_named(const std::string& pattern) {
        return run("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null | head -n 1");
    }
    // A key pressed on a window, as the keyboard would (XTEST).
    static void press(const std::string& window, const std::string& keys) {
        (void)run("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key --clearmodifiers " + keys);
    }

    fs::path root_;
    fs::file_time_type written_;
    pid_t pid_ = 0;
};

TEST_F(EditCueDesk, CtrlEOpensTheSelectedCueAndItsTypedNameIsSavedByCtrlS) {
    pid_ = process_test_support::spawn_program(TOLVANE_BINARY, {show_path().string()});
    ASSERT_NE(pid_, 0);
    DeskPage page(page_queries());
    std::string main_window;
    ASSERT_TRUE(wait_until(
        [&] {
            main_window = window_named("^Tolvane");
            if (main_window.empty()) return false;
            return page.texts(".cue-list .cue-row .marquee-text") == std::vector<std::string>{"Opening", "Interval"};
        },
        60s))
        << "the desk never showed the show: " << page.last_error();

    press(main_window, "ctrl+e");
    std::string edit_window;
    ASSERT_TRUE(wait_until([&] { return !(edit_window = window_named("^Tolvane - Edit Cue$")).empty(); }, 30s))
        << "no Edit Cue window";
    const auto shown = page.query("return document.querySelector('.edit-cue-window .cue-row').id;", edit_cue_title);
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, "cue-one") << "the selected first cue";
    EXPECT_EQ(page.query("return [window.innerWidth, window.innerHeight];", edit_cue_title),
              nlohmann::json::array({1024, 640}));

    const std::string field = ".edit-cue-window .inset-label input";
    ASSERT_EQ(page.query("return document.querySelector('" + field + "') !== null;", edit_cue_title), true)
        << "no cue name field";
    // The show as the desk writes it before any edit, to tell what the edits changed.
    press(main_window, "ctrl+s");
    ASSERT_TRUE(wait_until([&] { return read_text(show_path()).find("versiondisplay") != std::string::npos &&
                                        fs::last_write_time(show_path()) != written_; }, 30s));
    const std::string before = read_text(show_path());

    // The lock first: a click can overtake keys the page has not taken yet (the browser queues
    // keys and pointer events apart), and would move the focus out of the field under them. Then
    // Ctrl+S straight after the typing, which keys keep in order.
    ASSERT_TRUE(page.click(".edit-cue-window .horizontal.end .button:has(img[src*='/lock-'])", edit_window,
                           edit_cue_title));
    ASSERT_TRUE(page.click(field, edit_window, edit_cue_title));
    press(edit_window, "ctrl+a");
    (void)run("xdotool type --delay 20 'Grand opening'");
    press(edit_window, "ctrl+s");
    std::string after;
    EXPECT_TRUE(wait_until(
        [&] {
            after = read_text(show_path());
            return after.find("name=\"Grand opening\"") != std::string::npos &&
                   after.find("locked=\"True\"") != std::string::npos;
        },
        30s))
        << after;
    // Nothing else changed: put the two values back and the file is the one from before.
    std::string restored = after;
    replace_once(restored, "name=\"Grand opening\"", "name=\"Opening\"");
    replace_once(restored, "locked=\"True\"", "locked=\"False\"");
    EXPECT_EQ(restored, before);

    // A name typed and the window closed at once: nothing is lost, the main window saves it.
    ASSERT_TRUE(page.click(field, edit_window, edit_cue_title));
    press(edit_window, "ctrl+a");
    (void)run("xdotool type --delay 20 'Overture'");
    press(edit_window, "Escape");
    ASSERT_TRUE(wait_until([&] { return window_named("^Tolvane - Edit Cue$").empty(); }, 30s)) << "still open";
    press(main_window, "ctrl+s");
    EXPECT_TRUE(wait_until([&] { return read_text(show_path()).find("name=\"Overture\"") != std::string::npos; }, 30s))
        << read_text(show_path());
}

}  // namespace
