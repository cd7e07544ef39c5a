// The Settings window's Remote and General tabs in the running desk on a private display (xvfb-run -a) and the
// private PulseAudio daemon of the test run, with a show whose one cue plays a steady 1 kHz tone on a null sink of the
// test's own. Settings opened by the top bar's button; on the Remote tab OSC Control switched on and the OSC port typed
// as 9100 with the real keyboard, key by key, and left with Tab: no port typed on the way is saved or opened, then the
// settings file holds 9100, and an OSC /go sent there plays the selected cue, heard on the sink's monitor. On the
// General tab "Small" gives every open window's body "ui-small".
// A password typed and left with Escape (the window closes) is saved as typed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "desk_files.hpp"
#include "desk_io.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"
#include "tone_desk.hpp"

namespace process_test_support::settings_pages_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint16_t osc_port = 9100;

class SettingsPagesDesk : public ToneDeskTest {
protected:
    SettingsPagesDesk() : ToneDeskTest("settings-pages-e2e", "settings") {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(prepare_tone_desk(40, 2));
        std::ofstream(show_path()) << project_xml(main_output_xml(), cue_xml("cue-one", "Tone cue", 1, tone_track_xml()),
                                                  "out-1");
    }

    fs::path settings_file() const { return root_ / "config/welund/player/config/settings.ron"; }
    double heard_db() const { return tone_level_db(capture(sink_, 200ms), 1000); }

    bool click(const std::string& selector) { return page_.click(selector, settings_, settings_title).has_value(); }
    bool open_tab(const std::string& title) {
        const auto index = page_.query("const i = [...document.querySelectorAll('.tab-btn')].findIndex(b => "
                                       "b.textContent === " + nlohmann::json(title).dump() + "); return i < 0 ? null : i + 1;",
                                       settings_title);
        return index && index->is_number() && click(".tab-btn:nth-of-type(" + std::to_string(index->get<int>()) + ")") &&
               wait_until(
                   [&] { return page_.texts(".tab-btn.active", settings_title) == std::vector<std::string>{title}; }, 5s);
    }
    // The ports the desk's OSC input opened, in order, as its log says ("8000 9100").
    std::string listened_ports() const {
        std::string ports;
        std::istringstream lines(desk_log(root_ / "config/welund/player/config"));
        constexpr std::string_view said = "osc: listening on udp ";
        for (std::string line; std::getline(lines, line);)
            if (const auto at = line.find(said); at != std::string::npos)
                ports += (ports.empty() ? "" : " ") + line.substr(at + said.size());
        return ports;
    }
    std::string body_class(const std::string& title) {
        const auto v = page_.query("return document.body.className", title);
        return v && v->is_string() ? v->get<std::string>() : std::string();
    }

    std::string settings_;
};

TEST_F(SettingsPagesDesk, AnOscPortTypedOnTheRemoteTabIsSavedAndPlaysTheCueAndSmallShrinksEveryWindow) {
    ASSERT_NO_FATAL_FAILURE(start_desk({"Tone cue"}));
    ASSERT_TRUE(page_.click("#cue-one .marquee-text", main_window_)) << page_.last_error();

    ASSERT_TRUE(page_.click(settings_button, main_window_)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return !(settings_ = window_named("^" + std::string(settings_title) + "$")).empty(); },
                           30s));
    ASSERT_TRUE(open_tab("Remote")) << page_.last_error();

    // OSC Control is the 13th cell of the grid, OSC Port the 15th.
    ASSERT_TRUE(click(".settings-grid > :nth-child(13)")) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return read_file(settings_file()).find("osc_enabled: true") != std::string::npos; }, 10s))
        << read_file(settings_file());
    ASSERT_TRUE(wait_until([&] { return !listened_ports().empty(); }, 30s)) << "OSC Control on opens its port";
    // Typed key by key, slower than the OSC input's wait before it binds: no port typed on the way
    // ("9", "91", "910") is stored or opened; Tab leaves the field and commits what it holds.
    ASSERT_TRUE(click(".settings-grid > :nth-child(15)")) << page_.last_error();
    press(settings_, "ctrl+a");
    (void)run("xdotool type --delay 1500 " + std::to_string(osc_port));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(listened_ports(), "8000") << "a port opened as it was typed";
    EXPECT_NE(read_file(settings_file()).find("osc_enabled: true"), std::string::npos);
    EXPECT_EQ(read_file(settings_file()).find("osc_port: 9"), std::string::npos) << read_file(settings_file());
    press(settings_, "Tab");
    ASSERT_TRUE(wait_until(
        [&] { return read_file(settings_file()).find("osc_port: " + std::to_string(osc_port)) != std::string::npos; },
        10s))
        << read_file(settings_file());
    EXPECT_TRUE(wait_until([&] { return listened_ports() == "8000 9100"; }, 10s)) << listened_ports();
    struct stat info {};
    ASSERT_EQ(::stat(settings_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the settings file holds the remote password";

    EXPECT_LT(heard_db(), -40) << "silent before the /go";
    // Sent again until it plays: the desk refuses a cue whose audio it is still analysing, and on a
    // busy machine the analysis, at the lowest priority, can take minutes.
    bool played = false;
    for (const auto until = std::chrono::steady_clock::now() + analysis_deadline;
         !played && std::chrono::steady_clock::now() < until;) {
        send_osc(osc_port, "/go");
        played = wait_until([&] { return heard_db() > -20; }, 5s);
    }
    EXPECT_TRUE(played) << "the OSC /go on " << osc_port << " never played the cue";

    ASSERT_TRUE(open_tab("General")) << page_.last_error();
    ASSERT_TRUE(click(".settings-grid > :nth-child(4) > .button:nth-child(2)")) << page_.last_error();
    EXPECT_TRUE(wait_until(
        [&] { return body_class("").ends_with(" ui-small") && body_class(settings_title).ends_with(" ui-small"); }, 10s))
        << "main: '" << body_class("") << "', settings: '" << body_class(settings_title) << "'";
    // Written after a short quiet.
    EXPECT_TRUE(wait_until([&] { return read_file(settings_file()).find("ui_size: Small") != std::string::npos; }, 10s))
        << read_file(settings_file());

    // A password typed and the window closed with Escape mid-typing: what was typed is committed as the page goes.
    ASSERT_TRUE(open_tab("Remote")) << page_.last_error();
    ASSERT_TRUE(click(".settings-grid > :nth-child(6) input")) << page_.last_error();
    (void)run("xdotool type --delay 60 house");
    EXPECT_EQ(read_file(settings_file()).find("remote_password: \"house\""), std::string::npos)
        << "typing alone stores nothing";
    press(settings_, "Escape");
    EXPECT_TRUE(wait_until([&] { return window_named("^" + std::string(settings_title) + "$").empty(); }, 10s))
        << "Escape closes the window";
    EXPECT_TRUE(wait_until(
        [&] { return read_file(settings_file()).find("remote_password: \"house\"") != std::string::npos; }, 10s))
        << read_file(settings_file());
}

}  // namespace
}  // namespace process_test_support::settings_pages_e2e_test
