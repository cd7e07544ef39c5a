// The running desk's main window, legible as the operator sees it: the real program on a private
// display (xvfb-run -a) with a show as a theatre has it (long cue names, four-digit numbers,
// groups, pinned cues, many outputs, cue text), a playing cue and another selected, the inline
// clock and the pinned strip shown. The window's page is judged by the window tests' legibility
// check (no text cut, no control over another, 4.5:1 contrast) in light and dark and in each
// interface size: in list view, in pad view (also in the smallest window the desk allows), with
// each kind of alert over it (a destructive confirmation, a prompt, an error message, a question
// with a second answer), and with its own popups open (the output volume with a device and
// unconnected outputs, the notifications with one of each level and then none). Each look is
// photographed in light and dark as /tmp/main-*.png (and into $TOLVANE_E2E_SCREENSHOTS when set).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "child_process.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"
#include "webview_shell/testing/layout_scripts.hpp"

namespace process_test_support::main_window_legibility_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr int cue_count = 60;
constexpr const char* playing_cue = "cue-2";
constexpr const char* selected_cue = "cue-4";
constexpr const char* pinned_cue = "cue-3";
// A cue with text out of the first view, and its place in the list.
constexpr const char* far_text_cue = "cue-40";
constexpr int far_text_index = 40;

// A control track that sends after `delay`: a cue of it plays until it is stopped or the delay
// has passed.
std::string control_after(const std::string& id, const std::string& delay) {
    return "<control name=\"Cue light\" id=\"" + id + "\" trigger=\"ImmediateWithDelay\" delay=\"" + delay +
           "\" marker=\"0\" device=\"\" cmd_family=\"Resolume\" cmd_type=\"Custom\" cmd_value=\"/standby\"/>";
}

// The show: names up to twice as wide as a row's name cell, cue numbers from 1001, every third
// cue in one of three groups, every seventh pinned, a dozen outputs, a long text on the selected
// cue. The first four outputs play on `device` (as the desk stores it; empty: none).
std::string show_xml(const std::string& device = "") {
    static const char* const names[] = {
        "House lights to half and preshow announcement",
        "Overture",
        "Thunder roll, long and low under the dialogue of the storm scene in act one",
        "Doorbell",
        "Rain bed with distant traffic and a dog barking twice",
        "Scene change",
        "Bows",
    };
    static const char* const groups[] = {"strings", "", "", "brass", "", "", "sfx", "", ""};
    std::string cues;
    for (int i = 0; i < cue_count; ++i) {
        const std::string id = fmt::format("cue-{}", i);
        const std::string text =
            id == selected_cue || id == far_text_cue ? "Stand by lights 14 and sound 22. GO on the slam of the door, stage left."
                                                     : "";
        const std::string delay = id == playing_cue ? "00:10:00" : "00:00:00";
        cues += cue_xml(id, fmt::format("{} {}", names[i % 7], i + 1), 1001 + i, control_after(fmt::format("trk-{}", i), delay),
                        text, false, groups[i % 9], i % 7 == 3);
    }
    std::string outputs;
    for (int i = 1; i <= 12; ++i) outputs += output_xml(fmt::format("out-{}", i), fmt::format("Delay line {} stage left", i), i <= 4 ? device : "");
    const std::string groups_xml = group_xml("strings", "Strings and woodwind", 1) + group_xml("brass", "Brass", 3) +
                                   group_xml("sfx", "Sound effects and atmospheres", 5);
    return project_xml(outputs, cues, "", "<tags/>", groups_xml);
}

// The body classes of the interface sizes, the default first.
constexpr const char* ui_sizes[] = {"", "ui-small", "ui-tiny"};

class MainWindowLegibility : public PrivateDeskTest {
protected:
    MainWindowLegibility() : PrivateDeskTest("main-legibility-e2e") {}

    void SetUp() override {
        prepare_private_desk(root_, page_queries());
        std::ofstream(root_ / "config/welund/player/config/settings.ron")
            << "(server_enabled: false, broadcast_discovery: false, show_clock: true, show_pinned: true, "
            << (more_settings_.empty() ? "osc_enabled: false" : more_settings_) << ")\n";
        fs::create_directories(root_ / "show");
        std::ofstream(show_path()) << show_xml(device_);
        pid_ = spawn_program(TOLVANE_BINARY, {show_path().string()});
        ASSERT_NE(pid_, 0);
        ASSERT_TRUE(wait_until(
            [&] {
                window_ = window_named("^Tolvane");
                return !window_.empty() && !page_.texts("#cue-0 .marquee-text").empty();
            },
            60s))
            << "the desk never showed the show: " << page_.last_error();
        (void)run("xdotool windowfocus --sync " + window_ + " 2>/dev/null");
        ASSERT_TRUE(wait_until([&] { return page_.query("return !document.querySelector('.focus-overlay')") == json(true); },
                               20s))
            << "the focus notice stays over the page";
    }

    // The cue clicked by its name, then Space: it plays; then the selected cue clicked.
    void play_one_and_select_another() {
        ASSERT_TRUE(page_.click(fmt::format("#{} .marquee-text", playing_cue), window_)) << page_.last_error();
        press(window_, "space");
        ASSERT_TRUE(wait_until([&] { return !page_.texts(fmt::format("#{}.playing", playing_cue)).empty(); }, 15s))
            << "the cue never played";
        ASSERT_TRUE(page_.click(fmt::format("#{} .marquee-text", selected_cue), window_)) << page_.last_error();
        // Shown once laid out at its size; by then the list has lifted the row the panel covered.
        ASSERT_TRUE(wait_until([&] { return !page_.texts(".cue-text-content.cue-text-ready").empty(); }, 10s))
            << "no cue text for the selection";
        rest_pointer();
    }

    // The pointer over the top bar's padding, where it hovers nothing and opens no tooltip.
    void rest_pointer() {
        const auto geometry = DeskPage::window_geometry(window_);
        ASSERT_TRUE(geometry);
        const auto top = page_.element_rect(".top-bar", window_);
        ASSERT_TRUE(top);
        DeskPage::move_pointer(geometry->x + 1, top->y - 2);
    }

    // Returns once the page has painted two more frames.
    void two_frames() {
        EXPECT_TRUE(wait_until([&] { return page_.query(webview_shell::testing::two_frames_script) == json(true); }, 10s))
            << "the page painted no frames";
    }

    // A test failure per finding of the legibility check on the page as it is now, each naming
    // `what`.
    void expect_legible(const std::string& what) {
        const auto found = page_.query(webview_shell::testing::legibility_script());
        ASSERT_TRUE(found && found->is_array()) << what << ": the check gave no answer: " << page_.last_error();
        for (const auto& f : *found)
            ADD_FAILURE() << what << ": " << f.value("kind", "") << " at " << f.value("path", "") << " \""
                          << f.value("text", "") << "\": " << f.value("detail", "");
        const auto steppers = page_.query(webview_shell::testing::steppers_cut_script("body"));
        ASSERT_TRUE(steppers && steppers->is_array()) << page_.last_error();
        for (const auto& s : *steppers) ADD_FAILURE() << what << ": stepper number under its buttons: " << s.dump();
    }

    // The page checked in both themes and every interface size, and photographed in each theme
    // at the default size as /tmp/`stem`light.png and /tmp/`stem`dark.png.
    void expect_legible_and_photograph(const std::string& stem) {
        // A one-off flash (an unseen notification's) passes through colours the rest state does
        // not have; what is judged is the look it settles in.
        EXPECT_TRUE(wait_until([&] {
            return page_.query("return document.getAnimations().every((a) => a.playState !== 'running' || "
                               "!a.effect || a.effect.getComputedTiming().iterations === Infinity)") == json(true);
        }, 10s)) << stem << ": an animation never ended";
        for (const std::string theme : {"light", "dark"}) {
            for (const std::string size : ui_sizes) {
                (void)page_.query("document.body.classList.remove('light', 'dark', 'ui-small', 'ui-tiny');"
                                  "document.body.classList.add('" + theme + "'" + (size.empty() ? "" : ", '" + size + "'") +
                                  "); return null");
                two_frames();
                expect_legible(stem + theme + (size.empty() ? "" : " " + size));
            }
            (void)page_.query("document.body.classList.remove('ui-small', 'ui-tiny'); return null");
            two_frames();
            EXPECT_TRUE(screenshot(window_, fs::temp_directory_path() / (stem + theme + ".png"))) << stem << theme;
        }
        (void)page_.query("document.body.classList.replace('dark', 'light'); return null");
    }

    bool alert_titled(const std::string& title) {
        return wait_until([&] { return page_.texts(".alert-card .alert-title") == std::vector<std::string>{title}; }, 20s);
    }
    bool alert_closed() {
        return wait_until([&] { return page_.texts(".alert-card").empty(); }, 10s);
    }

    DeskPage page_{page_queries()};
    std::string window_;
    // Set by a test's constructor: settings beside the ones every test has, and the device the
    // first outputs play on.
    std::string more_settings_;
    std::string device_;
};

TEST_F(MainWindowLegibility, TheListAndThePadsInEveryThemeAndSize) {
    ASSERT_NO_FATAL_FAILURE(play_one_and_select_another());
    expect_legible_and_photograph("main-list-");
    // A pinned cue's marker closes its name cell, short of the Elapsed column.
    const auto marker = page_.rects(fmt::format("#{} .error-icons-row", pinned_cue));
    const auto elapsed = page_.rects(fmt::format("#{} .timestamp.elapsed", pinned_cue));
    ASSERT_EQ(marker.size(), 1u) << page_.last_error();
    ASSERT_EQ(elapsed.size(), 1u) << page_.last_error();
    EXPECT_LE(marker[0].right(), elapsed[0].left + 0.5) << "the pinned marker runs into the Elapsed column";

    ASSERT_TRUE(page_.click(".top-bar img[src*='/grid-2x2-']", window_)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return page_.rects(".container > .pad-view").size() == 1; }, 20s)) << page_.last_error();
    rest_pointer();
    expect_legible_and_photograph("main-pads-");

    // The smallest window the desk allows leaves each pad of a page less height than its two
    // lines of name and its times take.
    (void)run(fmt::format("xdotool windowsize --sync {} 1124 640", window_));
    ASSERT_TRUE(wait_until([&] { return page_.query("return window.innerWidth") == json(1124); }, 10s))
        << "the window never took its smallest size";
    rest_pointer();
    expect_legible_and_photograph("main-pads-smallest-");
}

// A click on the last row in view, a cue with text: the cue text panel takes its room from the
// list, and the row it would cover is lifted in the panel's first frame. No frame the page paints
// shows the clicked row under the panel, where a second click, meant for one of its buttons, would
// miss. The page's own frames are recorded in the page.
TEST_F(MainWindowLegibility, TheRowANewCueTextPanelWouldCoverIsLiftedInThePanelsFirstFrame) {
    const std::string row = fmt::format("#{}", far_text_cue);
    ASSERT_EQ(page_.query(fmt::format(R"js(
const list = document.getElementById('cue-list-scroll');
const first = document.querySelectorAll('#cue-list-scroll > .cue-row');
const pitch = first[1].getBoundingClientRect().top - first[0].getBoundingClientRect().top;
list.scrollTop = ({} + 1) * pitch - list.clientHeight;
return true)js", far_text_index)),
              json(true))
        << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return page_.rects(row + " .marquee-text").size() == 1; }, 10s))
        << "the row never came into view";
    ASSERT_TRUE(page_.query(fmt::format(R"js(
window._liftFrames = [];
const record = () => {{
    const panel = document.querySelector('.cue-text');
    const row = document.querySelector('{}');
    if (panel && row) window._liftFrames.push([panel.getBoundingClientRect().top, row.getBoundingClientRect().bottom]);
    if (window._liftFrames.length < 120 && !document.querySelector('.cue-text-ready')) requestAnimationFrame(record);
}};
requestAnimationFrame(record);
return true)js", row)))
        << page_.last_error();
    ASSERT_TRUE(page_.click(row + " .marquee-text", window_)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return !page_.texts(".cue-text-content.cue-text-ready").empty(); }, 10s))
        << "no cue text for the clicked row";
    const auto frames = page_.query("return window._liftFrames");
    ASSERT_TRUE(frames && frames->is_array() && !frames->empty()) << "no frame with the panel: " << page_.last_error();
    for (std::size_t i = 0; i < frames->size(); ++i)
        EXPECT_LE((*frames)[i][1].get<double>(), (*frames)[i][0].get<double>() + 0.5)
            << "frame " << i << " of the panel paints the clicked row under it: " << frames->dump();
}

// The alerts of the main window over its list: deleting a cue, naming a new group, an update
// check that failed (the desk's update server is a closed port), and quitting with that new group
// unsaved.
TEST_F(MainWindowLegibility, EveryKindOfAlertInEveryThemeAndSize) {
    ASSERT_NO_FATAL_FAILURE(play_one_and_select_another());

    ASSERT_TRUE(page_.click(fmt::format("#{} img[src*='/x-']", selected_cue), window_)) << page_.last_error();
    ASSERT_TRUE(alert_titled("Delete Cue")) << testing::PrintToString(page_.texts(".alert-card .alert-title"));
    rest_pointer();
    expect_legible_and_photograph("main-alert-delete-");
    press(window_, "Escape");
    ASSERT_TRUE(alert_closed());

    // Help is left of File in the menu bar; Check for Updates is its fourth item.
    press(window_, "--delay 100 F10 Left Down Down Down Down Return");
    ASSERT_TRUE(alert_titled("Update")) << testing::PrintToString(page_.texts(".alert-card .alert-title"));
    expect_legible_and_photograph("main-alert-error-");
    press(window_, "Escape");
    ASSERT_TRUE(alert_closed());

    ASSERT_TRUE(page_.click(".group-tabs .add-group", window_)) << page_.last_error();
    ASSERT_TRUE(alert_titled("New Group"));
    rest_pointer();
    expect_legible_and_photograph("main-alert-prompt-");
    press(window_, "Return");
    ASSERT_TRUE(alert_closed());

    press(window_, "ctrl+q");
    ASSERT_TRUE(alert_titled("Exit"));
    expect_legible_and_photograph("main-alert-question-");
    press(window_, "Escape");
    ASSERT_TRUE(alert_closed());
}

// The main window's own popups over its list: the output volume with a device's meters and the
// faders of every output, and the notifications, first with a message of each level (settings
// out of range, the OSC port taken by another program, then freed), then cleared to none.
class MainWindowPopups : public MainWindowLegibility {
protected:
    MainWindowPopups() : sink_(fmt::format("tolvane_legibility_{}", ::getpid())) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        port_taker_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);  // not the desk's to keep
        if (port_taker_ >= 0 && ::bind(port_taker_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            (void)::getsockname(port_taker_, reinterpret_cast<sockaddr*>(&address), &length);
        more_settings_ = fmt::format("osc_enabled: true, osc_port: {}, target_loudness: 0.0, "
                                     "play_cue_min_interval_ms: 600000, analysis_cache_mb: 2000000",
                                     ntohs(address.sin_port));
        device_ = "wasapi:" + sink_;
    }
    ~MainWindowPopups() override { free_port(); }

    void SetUp() override {
        ASSERT_GE(port_taker_, 0) << "no port to keep taken";
        module_ = load_null_sink(sink_);
        ASSERT_FALSE(module_.empty()) << "the sound server made no sink";
        MainWindowLegibility::SetUp();
    }

    void free_port() {
        if (port_taker_ >= 0) ::close(port_taker_);
        port_taker_ = -1;
    }

    // Whether the popup's panel is placed and shown within 10 s, with `what` in it.
    bool popup_shows(const std::string& what) {
        return wait_until([&] {
            return page_.query("const c = document.querySelector('.popup-button-content');"
                               "return !!c && getComputedStyle(c).visibility === 'visible' && !!c.querySelector(" +
                               json(what).dump() + ")") == json(true);
        }, 10s);
    }
    bool popup_closed() {
        return wait_until([&] { return page_.rects(".popup-button-content").empty(); }, 10s);
    }
    std::vector<std::string> unread() { return page_.texts(".bottom-bar .notification-badge"); }

    std::string sink_;
    int port_taker_ = -1;
};

TEST_F(MainWindowPopups, TheOutputVolumeAndTheNotificationsInEveryThemeAndSize) {
    ASSERT_NO_FATAL_FAILURE(play_one_and_select_another());

    ASSERT_TRUE(page_.click(".top-bar img[src*='/volume-2']", window_)) << page_.last_error();
    ASSERT_TRUE(popup_shows(".meter-device + .meter-device")) << "no device and unconnected outputs in the popup";
    rest_pointer();
    expect_legible_and_photograph("main-popup-volume-");
    ASSERT_TRUE(page_.click(".popup-button-overlay", window_)) << page_.last_error();
    ASSERT_TRUE(popup_closed());

    // The settings notice (from before the window, so not unread) and the OSC port's failure,
    // then the port freed: the OSC input says it listens after its next try. The toast of the
    // last one gone, the list is opened.
    ASSERT_TRUE(wait_until([&] { return unread() == std::vector<std::string>{"1"}; }, 20s))
        << testing::PrintToString(unread());
    free_port();
    ASSERT_TRUE(wait_until([&] { return unread() == std::vector<std::string>{"2"}; }, 20s))
        << testing::PrintToString(unread());
    ASSERT_TRUE(wait_until([&] { return page_.rects(".notification-toast").empty(); }, 10s)) << "the toast stays";
    ASSERT_TRUE(page_.click(".bottom-bar .notifications img", window_)) << page_.last_error();
    ASSERT_TRUE(popup_shows(".notification-row:nth-of-type(3)")) << "the popup lists no three notifications";
    rest_pointer();
    expect_legible_and_photograph("main-popup-notifications-");

    ASSERT_TRUE(page_.click(".popup-button-content button", window_)) << page_.last_error();
    ASSERT_TRUE(popup_closed()) << "Clear leaves the list open";
    ASSERT_TRUE(page_.click(".bottom-bar .notifications img", window_)) << page_.last_error();
    ASSERT_TRUE(popup_shows(".label")) << "the empty list never opened";
    EXPECT_EQ(page_.texts(".popup-button-content .label"), std::vector<std::string>{"No notifications"});
    rest_pointer();
    expect_legible_and_photograph("main-popup-no-notifications-");
}

}  // namespace
}  // namespace process_test_support::main_window_legibility_e2e_test
