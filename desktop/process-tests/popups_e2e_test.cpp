// The running desk's popups on a private display (xvfb-run -a), with clicks and keys from xdotool
// (XTEST) and the page read through the desk's page-query seam. The show has a cue whose control
// track waits a minute, so it stays playing until something stops it, a cue that runs a timecode
// source and one that a timecode source fires, so the Edit Cue window's timecode popup shows all
// its fields.
// - With each popup of the main window open (output volume, tags, notifications), a click on GO
//   plays the selected cue at once, and a click on stop or stop all stops it, while the popup
//   closes; a click on another button of the top bar only closes the popup.
// - Escape in each field of each popup of each window closes the popup. In the main window the same
//   Escape stops all; in a secondary window it does nothing else, and the next Escape closes it.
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

namespace process_test_support::popups_e2e_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* playing_row = ".cue-list .cue-row.playing";
constexpr const char* panel = ".popup-button-content";
constexpr const char* go_button = ".transport-go .button";
constexpr const char* stop_button = ".top-bar .button:has(img[src*='/square'])";
constexpr const char* stop_all_button = ".transport-panic .button";
constexpr const char* add_empty_button = ".top-bar .button:has(img[src*='/plus'])";

// A control track that sends after a minute: its cue plays until it is stopped.
std::string waiting_control_xml() {
    return "<control name=\"Later\" id=\"trk-1\" trigger=\"ImmediateWithDelay\" delay=\"00:01:00\" marker=\"0\" "
           "device=\"\" cmd_family=\"Resolume\" cmd_type=\"Custom\" cmd_value=\"/later\"/>";
}

// The cue element with `attributes` added to its own.
std::string cue_with(const std::string& id, const std::string& name, int number, const std::string& attributes,
                     const std::string& tracks = "") {
    std::string cue = cue_xml(id, name, number, tracks);
    cue.insert(cue.find("><tracks>"), " " + attributes);
    return cue;
}

// Two timecode outputs on no device, Art-Net or MIDI port: one a cue runs as it plays, one whose
// clock fires a cue.
std::string show_xml() {
    std::string show = project_xml(
        "",
        cue_xml("cue-1", "Opening", 1, waiting_control_xml()) +
            cue_with("cue-2", "Runs timecode", 2,
                     "tcrunsource=\"tc-run\" tcrunstart=\"10:00:00\" tcpreroll=\"00:00:05\"") +
            cue_with("cue-3", "Fired by timecode", 3, "tctriggersource=\"tc-clock\" tctriggertime=\"10:00:10\""),
        "", "<tags><tag name=\"Smoke\" id=\"tag-smoke\" active=\"True\"/></tags>");
    const std::string timecode = "fps=\"25\" kind=\"Output\" host=\"\" device=\"\" output=\"\" channel=\"0\" "
                                 "freewheel=\"00:00:01\" artnet=\"false\" artnetiface=\"\"";
    show.replace(show.find("<timecodes/>"), 12,
                 "<timecodes><timecode id=\"tc-run\" name=\"Runs\" " + timecode +
                     " control=\"Cue Triggered\"/><timecode id=\"tc-clock\" name=\"Clock\" " + timecode +
                     " control=\"Remote\"/></timecodes>");
    return show;
}

class PopupsDesk : public PrivateDeskTest {
protected:
    PopupsDesk() : PrivateDeskTest("popups-e2e") {}
    void SetUp() override {
        prepare_private_desk(root_, page_queries());
        fs::create_directories(root_ / "show");
        std::ofstream(show_path()) << show_xml();
        main_window_ =
            start_desk_on(TOLVANE_BINARY, show_path(), page_, {"Opening", "Runs timecode", "Fired by timecode"}, pid_);
        ASSERT_FALSE(main_window_.empty()) << "the desk never showed the show: " << page_.last_error();
    }

    bool playing() { return !page_.texts(playing_row).empty(); }
    bool popup_shown(const std::string& title = {}) {
        const auto shown = page_.query(std::string("const p = document.querySelector('") + panel +
                                           "'); return !!p && getComputedStyle(p).visibility === 'visible';",
                                       title);
        return shown && *shown == true;
    }
    bool popup_closed(const std::string& title = {}) {
        const auto count = page_.query(std::string("return document.querySelectorAll('") + panel + "').length;", title);
        return count && *count == 0;
    }
    // The popup of `button` open and placed in the window.
    void open_popup(const std::string& button, const std::string& x_window, const std::string& title = {}) {
        ASSERT_TRUE(page_.click(button, x_window, title)) << button << ": " << page_.last_error();
        ASSERT_TRUE(wait_until([&] { return popup_shown(title); }, 10s)) << button << " showed no popup";
    }
    void select_opening() {
        ASSERT_TRUE(page_.click("#cue-1 .marquee-text", main_window_)) << page_.last_error();
        ASSERT_TRUE(wait_until([&] { return !page_.texts(".cue-list .cue-row.selected#cue-1").empty(); }, 10s))
            << "the click did not select the first cue";
    }
    void play_opening() {
        select_opening();
        press(main_window_, "space");
        ASSERT_TRUE(wait_until([&] { return playing(); }, 15s)) << "the cue never played";
    }

    DeskPage page_{page_queries()};
    std::string main_window_;
};

TEST_F(PopupsDesk, TransportClicksActAtOnceWithAPopupOpenAndOtherClicksOnlyCloseIt) {
    for (const char* popup : {".top-bar .button:has(img[src*='/volume-2'])", ".top-bar .button:has(img[src*='/tags'])",
                              ".notifications .button:has(img[src*='/bell'])"}) {
        SCOPED_TRACE(popup);
        select_opening();
        open_popup(popup, main_window_);
        ASSERT_TRUE(page_.click(go_button, main_window_)) << page_.last_error();
        EXPECT_TRUE(wait_until([&] { return playing(); }, 15s)) << "the click on GO played nothing";
        EXPECT_TRUE(wait_until([&] { return popup_closed(); }, 10s)) << "GO left the popup open";

        select_opening();  // GO may have moved the selection to the next cue
        open_popup(popup, main_window_);
        ASSERT_TRUE(page_.click(stop_button, main_window_)) << page_.last_error();
        EXPECT_TRUE(wait_until([&] { return !playing(); }, 15s)) << "the click on stop stopped nothing";
        EXPECT_TRUE(wait_until([&] { return popup_closed(); }, 10s)) << "stop left the popup open";

        play_opening();
        open_popup(popup, main_window_);
        ASSERT_TRUE(page_.click(stop_all_button, main_window_)) << page_.last_error();
        EXPECT_TRUE(wait_until([&] { return !playing(); }, 15s)) << "the click on stop all stopped nothing";
        EXPECT_TRUE(wait_until([&] { return popup_closed(); }, 10s)) << "stop all left the popup open";

        open_popup(popup, main_window_);
        ASSERT_TRUE(page_.click(add_empty_button, main_window_)) << page_.last_error();
        EXPECT_TRUE(wait_until([&] { return popup_closed(); }, 10s)) << "a click outside left the popup open";
        EXPECT_FALSE(wait_until([&] { return page_.texts(".cue-list .cue-row .marquee-text").size() != 3; }, 1s))
            << "the click that closed the popup added a cue";
    }
}

// A field of a popup: the window it is in (empty: the main window), the cue selected before the
// window opens, the popup's button, a button of the popup clicked first (empty: none), and the
// field, as the `index`-th element matching `field` in the popup.
struct PopupField {
    const char* name;
    const char* window;
    const char* cue;
    const char* button;
    const char* before;
    const char* field;
    int index = 0;
};

constexpr const char* text_field = ".popup-button-content input[id^='text-input-']";
constexpr const char* timecode_field = ".popup-button-content input[id^='timecode-input-']";
constexpr const char* tags_button = ".button:has(img[src*='/tags'])";

const PopupField popup_fields[] = {
    {"new tag", "", "cue-1", ".top-bar .button:has(img[src*='/tags'])", "", text_field},
    {"tag rename", "", "cue-1", ".top-bar .button:has(img[src*='/tags'])",
     ".popup-button-content .button:has(img[src*='/text-cursor-input'])",
     ".popup-button-content .horizontal:has(img[src*='/check']) input"},
    {"crossfade", edit_cue_title, "cue-1", ".button:has(img[src*='/move-diagonal'])", "", text_field},
    {"loop crossfade", edit_cue_title, "cue-1", ".button:has(img[src*='/repeat'])", "", text_field},
    {"auto start from", edit_cue_title, "cue-1", ".button:has(img[src*='/clock'])", "", text_field, 0},
    {"auto start until", edit_cue_title, "cue-1", ".button:has(img[src*='/clock'])", "", text_field, 1},
    {"timecode run from", edit_cue_title, "cue-2", ".button:has(img[src*='/timer'])", "", timecode_field, 0},
    {"timecode preroll", edit_cue_title, "cue-2", ".button:has(img[src*='/timer'])", "", timecode_field, 1},
    {"timecode trigger at", edit_cue_title, "cue-3", ".button:has(img[src*='/timer'])", "", timecode_field, 0},
    {"track's new tag", edit_cue_title, "cue-1", tags_button, "", text_field},
    {"outputs' name", settings_title, "cue-1", ".button:has(img[src*='/list-plus'])", "", text_field},
    {"outputs' count", settings_title, "cue-1", ".button:has(img[src*='/list-plus'])", "",
     ".popup-button-content input[id^='stepper-input-']"},
};

TEST_F(PopupsDesk, EscapeInEveryPopupFieldClosesThePopupAndStopsAllOnlyInTheMainWindow) {
    for (const PopupField& f : popup_fields) {
        SCOPED_TRACE(f.name);
        const std::string title = f.window;
        std::string x_window = main_window_;
        if (title.empty()) {
            play_opening();
        } else {
            ASSERT_TRUE(page_.click("#" + std::string(f.cue) + " .marquee-text", main_window_)) << page_.last_error();
            if (title == edit_cue_title) {
                press(main_window_, "ctrl+e");
            } else {
                ASSERT_TRUE(page_.click(settings_button, main_window_)) << page_.last_error();
            }
            ASSERT_TRUE(wait_until([&] { return !(x_window = window_named("^" + title + "$")).empty(); }, 30s))
                << "no window " << title;
            ASSERT_TRUE(wait_until([&] { return !page_.rects(f.button, title).empty(); }, 30s))
                << title << " never showed " << f.button;
        }
        open_popup(f.button, x_window, title);
        if (*f.before) {
            ASSERT_TRUE(page_.click(f.before, x_window, title)) << page_.last_error();
        }
        // The field is marked, to be clicked as a user would click it.
        const auto marked = page_.query("const f = document.querySelectorAll(" + nlohmann::json(f.field).dump() +
                                            ")[" + std::to_string(f.index) +
                                            "]; if (f) f.setAttribute('data-under-test', ''); return !!f;",
                                        title);
        ASSERT_TRUE(marked && *marked == true) << "no field " << f.field << " #" << f.index;
        ASSERT_TRUE(page_.click("[data-under-test]", x_window, title)) << page_.last_error();
        const auto focused = [&] {
            const auto in_field =
                page_.query("return document.activeElement?.hasAttribute('data-under-test') ?? false;", title);
            return in_field && *in_field == true;
        };
        ASSERT_TRUE(wait_until(focused, 10s)) << "the click left the field without the focus";

        const auto reached = [&] { return title.empty() ? !playing() : window_named("^" + title + "$").empty(); };
        press(x_window, "Escape");
        EXPECT_TRUE(wait_until([&] { return popup_closed(title); }, 10s)) << "the first Escape left the popup open";
        if (title.empty()) {
            // Escape is the main window's panic key, from any focus.
            EXPECT_TRUE(wait_until(reached, 15s)) << "the first Escape did not stop all";
            continue;
        }
        EXPECT_FALSE(wait_until(reached, 1s)) << "the first Escape reached the window";
        press(x_window, "Escape");
        EXPECT_TRUE(wait_until(reached, 15s)) << "the next Escape did not reach the window";
        if (!title.empty() && !reached()) {
            ADD_FAILURE() << title << " stayed open; the next fields' windows cannot open";
            return;
        }
    }
}

}  // namespace
}  // namespace process_test_support::popups_e2e_test
