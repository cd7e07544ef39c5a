// The Clock, Cue Text and Meters windows in the running desk on a private display (xvfb-run -a)
// and the private PulseAudio daemon of the test run. The View menu, walked with F10, the arrows
// and Return, opens the Clock window, which shows the local time of day and ticks, and the Cue
// Text window, which shows the selected cue's text and follows a selection change; the top bar's
// "Show meters window" button opens the Meters window, whose levels move while a cue plays a
// steady tone on a null sink of the test's own. Keys and clicks come from xdotool (XTEST); the
// pages are read through the desk's page-query seam.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "desk_io.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"
#include "tone_desk.hpp"

namespace process_test_support::display_windows_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* clock_title = "Tolvane - Clock";
constexpr const char* cue_text_title = "Tolvane - Cue Text";
constexpr const char* meters_title = "Tolvane - Meters";
// The output-volume popup of the top bar holds the button that opens the Meters window.
constexpr const char* volume_button = ".top-bar .button:has(img[src*='/volume-2'])";
constexpr const char* meters_button = ".button:has(img[src*='/picture-in-picture-2'])";

// Seconds since local midnight of an "HH:MM:SS" text; none for another text.
std::optional<int> seconds_of_day(const std::string& text) {
    int h = 0, m = 0, s = 0;
    if (text.size() != 8 || std::sscanf(text.c_str(), "%2d:%2d:%2d", &h, &m, &s) != 3) return std::nullopt;
    return h * 3600 + m * 60 + s;
}

int local_seconds_of_day() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

class DisplayWindowsDesk : public ToneDeskTest {
protected:
    DisplayWindowsDesk() : ToneDeskTest("display-windows-e2e", "display") {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(prepare_tone_desk(10, 2));
        std::ofstream(show_path()) << project_xml(
            main_output_xml(),
            cue_xml("cue-one", "Tone cue", 1, tone_track_xml(), "Places please", true) +
                cue_xml("cue-two", "Second cue", 2, "", "House lights down"),
            "out-1");
    }

    std::string text_in(const std::string& selector, const std::string& title) {
        const auto texts = page_.texts(selector, title);
        return texts.empty() ? std::string() : texts.front();
    }
};

TEST_F(DisplayWindowsDesk, TheViewMenuOpensATickingClockAndACueTextThatFollowsTheSelection) {
    ASSERT_NO_FATAL_FAILURE(start_desk({"Tone cue", "Second cue"}));
    // View is the menu right of File; Clock Window is its second item, Cue Text Window its third.
    press(main_window_, "--delay 100 F10 Right Down Down Return");
    ASSERT_TRUE(wait_until([&] { return !window_named(std::string("^") + clock_title + "$").empty(); }, 30s))
        << "no Clock window";
    std::string first;
    ASSERT_TRUE(wait_until([&] { return seconds_of_day(first = text_in(".clock-window .text-auto-size", clock_title)).has_value(); }, 30s))
        << "the clock shows '" << first << "': " << page_.last_error();
    const int shown = *seconds_of_day(first);
    const int now = local_seconds_of_day();
    const int apart = std::min(std::abs(now - shown), 86'400 - std::abs(now - shown));
    EXPECT_LE(apart, 1) << "shown " << first << ", local " << now;
    std::string later;
    EXPECT_TRUE(wait_until([&] { later = text_in(".clock-window .text-auto-size", clock_title); return seconds_of_day(later) && later != first; }, 5s))
        << "the clock stood at " << first;
    EXPECT_TRUE(page_.texts(".clock-timecodes", clock_title).empty()) << "the show has no timecode sources";

    press(main_window_, "--delay 100 F10 Right Down Down Down Return");
    ASSERT_TRUE(wait_until([&] { return !window_named(std::string("^") + cue_text_title + "$").empty(); }, 30s))
        << "no Cue Text window";
    std::string text;
    EXPECT_TRUE(wait_until([&] { return (text = text_in(".cue-text-fill .cue-text-body", cue_text_title)) == "Places please"; }, 30s))
        << "shown: '" << text << "' " << page_.last_error();
    press(main_window_, "Down");
    EXPECT_TRUE(wait_until([&] { return (text = text_in(".cue-text-fill .cue-text-body", cue_text_title)) == "House lights down"; }, 30s))
        << "shown: '" << text << "'";
    // The text is fitted to the window: far above the main window's 72 px cap in 500 x 166.
    const auto size = page_.query("const b = document.querySelector('.cue-text-body'); "
                                  "return b ? parseFloat(getComputedStyle(b).fontSize) : null;",
                                  cue_text_title);
    ASSERT_TRUE(size && size->is_number()) << page_.last_error();
    EXPECT_GT(size->get<double>(), 30.0);
}

// The Clock opens without the focus, over the main window, while the pointer rests on a top bar
// button: the tooltip that button showed goes, and comes back only on a new hover.
TEST_F(DisplayWindowsDesk, TheMainWindowsTooltipGoesWhenTheClockOpens) {
    ASSERT_NO_FATAL_FAILURE(start_desk({"Tone cue", "Second cue"}));
    const std::string tooltip = "const t = document.querySelector('.tooltip'); return t ? [t.style.opacity, t.textContent] : null;";
    std::optional<nlohmann::json> shown;
    ASSERT_TRUE(page_.point_at(".top-bar .button:has(img[src*='/list-plus'])", main_window_)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { shown = page_.query(tooltip); return shown == nlohmann::json{"1", "Add files to new cue"}; }, 20s))
        << "no tooltip on the hovered button: " << (shown ? shown->dump() : page_.last_error());
    press(main_window_, "--delay 100 F10 Right Down Down Return");
    ASSERT_TRUE(wait_until([&] { return !window_named(std::string("^") + clock_title + "$").empty(); }, 30s))
        << "no Clock window";
    EXPECT_TRUE(wait_until([&] { shown = page_.query(tooltip); return shown && shown->is_array() && (*shown)[0] == "0"; }, 10s))
        << "the tooltip stayed after the Clock opened: " << (shown ? shown->dump() : page_.last_error());
}

TEST_F(DisplayWindowsDesk, TheTopBarOpensMetersWhoseLevelsMoveWhileAToneRuns) {
    ASSERT_NO_FATAL_FAILURE(start_desk({"Tone cue", "Second cue"}));
    ASSERT_TRUE(page_.click(volume_button, main_window_)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return !page_.rects(meters_button).empty(); }, 30s)) << "no meters button in the popup";
    ASSERT_TRUE(page_.click(meters_button, main_window_)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return !window_named(std::string("^") + meters_title + "$").empty(); }, 30s))
        << "no Meters window";
    const std::string level = "const d = document.querySelector('.meters-window .meter-db'); "
                              "const c = document.querySelector('.meters-window .meter-cover'); "
                              "return d && c ? [d.textContent, parseFloat(c.style.width)] : null;";
    std::optional<nlohmann::json> shown;
    ASSERT_TRUE(wait_until([&] { shown = page_.query(level, meters_title); return shown && shown->is_array(); }, 30s))
        << "the Meters window shows no meter: " << page_.last_error();
    EXPECT_EQ((*shown)[0], "\u2212\u221e") << "silent before the cue plays: " << shown->dump();
    EXPECT_TRUE(page_.texts(".meters-window input.slider", meters_title).empty()) << "no faders in the window";

    ASSERT_TRUE(page_.click("#cue-one .marquee-text", main_window_)) << page_.last_error();
    ASSERT_TRUE(press_space_until(main_window_, [&] { return listen(sink_, 200ms).rms > 0.03; }))
        << "the tone was never heard";
    // -12 dBFS is 80 % of the -60..0 dBFS scale: the cover hides the top fifth.
    EXPECT_TRUE(wait_until(
        [&] {
            shown = page_.query(level, meters_title);
            return shown && shown->is_array() && (*shown)[0] != "\u2212\u221e" && (*shown)[1].get<double>() < 50;
        },
        20s))
        << "the meters never moved: " << (shown ? shown->dump() : page_.last_error());
    EXPECT_TRUE(page_.rects(meters_button).empty()) << "the popup hides its button while the window is open";
}

}  // namespace
}  // namespace process_test_support::display_windows_e2e_test
