// Every press that starts or stops a cue acts at once, whatever popup or menu of the main window is
// open, on the running desk on a private display (xvfb-run -a) and the private PulseAudio daemon
// of the test run: the show's cues play a steady 1 kHz tone on a null sink of the test's own, whose
// monitor is recorded; the pointer and the keys are real (xdotool, XTEST), the page is read through
// the desk's page-query seam.
// - With each overlay of the main window open (the output volume, tags and notifications popups,
//   a row's menu, a group badge's menu, the list's menu, a group tab's menu), the first press on
//   each control that starts or stops cues (GO, stop, stop all, a row's play and stop button, a
//   pinned pad; in the pad view a pad and its stop button) is heard, and the overlay closes; a
//   press on another button only closes it.
// - Escape with the focus in each field of the main window's popups stops all at once, heard.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "desk_io.hpp"
#include "desk_page.hpp"
#include "private_desk.hpp"
#include "show_xml.hpp"
#include "tone_desk.hpp"

namespace process_test_support::overlay_presses_e2e_test {
namespace {

using namespace std::chrono_literals;

constexpr auto heard_length = 300ms;
// The overlays by their components' own classes, whatever rule they keep.
constexpr const char* open_overlay = ".popup-button-overlay.open, .context-menu-overlay.open, .dropdown-overlay.open";
constexpr const char* panel = ".popup-button-content";
constexpr const char* add_empty_button = ".top-bar .button:has(img[src*='/plus'])";
// The first cue's row button: play while it is idle, stop while it plays.
constexpr const char* row_play = "#cue-1 > button:has(img[src*='/play'])";
constexpr const char* row_stop = "#cue-1 > button:has(img[src*='/square'])";
constexpr const char* pinned_pad = ".pinned-strip .pad:not(.empty)";
constexpr const char* grid_pad = ".pad-view .pad-grid .pad:not(.empty)";

// A way of opening an overlay with the real pointer.
enum class Opens { Click, RightClick, RightClickListEnd };

struct Overlay {
    const char* name;
    const char* target;
    Opens opens;
};

const Overlay list_overlays[] = {
    {"output volume popup", ".top-bar .button:has(img[src*='/volume-2'])", Opens::Click},
    {"tags popup", ".top-bar .button:has(img[src*='/tags'])", Opens::Click},
    {"notifications popup", ".notifications .button:has(img[src*='/bell'])", Opens::Click},
    {"row menu", "#cue-1 .marquee-text", Opens::RightClick},
    {"group badge menu", "#cue-1 .group-badge", Opens::RightClick},
    {"list menu", ".cue-list", Opens::RightClickListEnd},
    {"group tab menu", ".group-tabs-scroll .tab-btn", Opens::RightClick},
};

// A control, and whether its press starts the tone (else it stops it).
struct Control {
    const char* name;
    const char* target;
    bool starts;
};

const Control list_controls[] = {
    {"GO", ".transport-go .button", true},
    {"stop", ".top-bar .button:has(img[src*='/square'])", false},
    {"stop all", ".transport-panic .button", false},
    {"row play", row_play, true},
    {"row stop", row_stop, false},
    {"pinned pad", pinned_pad, true},
    {"playing pinned pad", pinned_pad, false},
};

class OverlayPressesDesk : public ToneDeskTest {
protected:
    OverlayPressesDesk() : ToneDeskTest("overlay-presses-e2e", "presses") {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(prepare_tone_desk(120, 1));
        // GO keeps the selection, so that stop finds the cue GO played.
        std::ofstream(root_ / "config/welund/player/config/settings.ron")
            << "(server_enabled: false, osc_enabled: false, broadcast_discovery: false, "
               "select_next_cue_on_play: false, show_pinned: true)\n";
        std::string second = tone_track_xml();
        second.replace(second.find("trk-tone"), 8, "trk-two");
        std::ofstream(show_path()) << project_xml(
            main_output_xml(),
            cue_xml("cue-1", "Opening", 1, tone_track_xml(), "", false, "grp-band", true) +
                cue_xml("cue-2", "Second", 2, second),
            "out-1", "<tags><tag name=\"Smoke\" id=\"tag-smoke\" active=\"True\"/></tags>",
            group_xml("grp-band", "Band", 2));
        ASSERT_NO_FATAL_FAILURE(start_desk({"Opening", "Second"}));
        // The first play waits for the analysis of the tone's file.
        select_opening();
        ASSERT_TRUE(press_space_until(main_window_, [&] { return heard(); })) << "the tone was never heard";
        press(main_window_, "Escape");
        ASSERT_TRUE(silent()) << "Escape did not stop the tone";
    }

    bool heard() { return listen(sink_, heard_length).rms > 0.01; }
    bool silent() { return listen_for_silence(sink_, heard_length) < 0.001; }
    bool heard_soon() { return wait_until([&] { return heard(); }, 15s); }
    std::size_t open_overlays() {
        const auto n = page_.query(std::string("return document.querySelectorAll('") + open_overlay + "').length;");
        return n && n->is_number() ? n->get<std::size_t>() : 0;
    }
    bool shown(const char* selector) {
        const auto s = page_.query(std::string("const p = document.querySelector(\"") + selector +
                                   "\"); return !!p && getComputedStyle(p).visibility === 'visible';");
        return s && *s == true;
    }

    void select_opening() {
        ASSERT_TRUE(page_.click("#cue-1 .marquee-text", main_window_)) << page_.last_error();
        ASSERT_TRUE(wait_until([&] { return !page_.texts(".cue-list .cue-row.selected#cue-1").empty(); }, 10s))
            << "the click did not select the first cue";
    }
    // The first cue plays, or nothing does. In the list it is selected and played with Space; the
    // pads' view plays nothing on Space, so there its pad is pressed.
    void ready(bool playing, bool in_list) {
        if (in_list) {
            ASSERT_NO_FATAL_FAILURE(select_opening());
        }
        if (!playing) {
            ASSERT_TRUE(silent()) << "something still plays";
            return;
        }
        if (in_list) {
            press(main_window_, "space");
        } else {
            ASSERT_TRUE(page_.click(grid_pad, main_window_)) << page_.last_error();
        }
        ASSERT_TRUE(heard_soon()) << "the first cue did not play";
    }

    void open(const Overlay& overlay) {
        const auto rect = page_.point_at(overlay.target, main_window_);
        ASSERT_TRUE(rect) << overlay.target << ": " << page_.last_error();
        if (overlay.opens == Opens::RightClickListEnd)
            DeskPage::move_pointer(rect->centre_x(), rect->y + rect->height - 12);
        (void)run(overlay.opens == Opens::Click ? "xdotool click 1" : "xdotool click 3");
        ASSERT_TRUE(wait_until([&] { return open_overlays() == 1; }, 10s)) << overlay.name << " did not open";
        if (overlay.opens == Opens::Click) {
            ASSERT_TRUE(wait_until([&] { return shown(panel); }, 10s)) << overlay.name << " never showed its panel";
        } else {
            ASSERT_TRUE(wait_until([&] { return !page_.rects(".context-menu-popup").empty(); }, 10s))
                << overlay.name << " never showed its entries";
        }
    }

    // Each control pressed once with the overlay open: heard, and the overlay closed. Then a press
    // on a button that neither starts nor stops a cue only closes it.
    void press_through(const Overlay& overlay, const std::vector<Control>& controls, bool in_list) {
        SCOPED_TRACE(overlay.name);
        for (const Control& control : controls) {
            SCOPED_TRACE(control.name);
            ASSERT_NO_FATAL_FAILURE(ready(!control.starts, in_list));
            ASSERT_NO_FATAL_FAILURE(open(overlay));
            ASSERT_TRUE(page_.click(control.target, main_window_)) << control.target << ": " << page_.last_error();
            // The next press needs the state this one made: the first that fails ends the walk.
            if (control.starts) {
                ASSERT_TRUE(heard_soon()) << "the press played nothing";
            } else {
                ASSERT_TRUE(silent()) << "the press stopped nothing";
            }
            ASSERT_TRUE(wait_until([&] { return open_overlays() == 0; }, 10s)) << "the press left the overlay open";
            if (control.starts) {
                press(main_window_, "Escape");
                ASSERT_TRUE(silent()) << "Escape did not stop the tone";
            }
        }
        ASSERT_NO_FATAL_FAILURE(open(overlay));
        const std::size_t cues = page_.texts(".cue-row .marquee-text").size() + page_.texts(grid_pad).size();
        ASSERT_TRUE(page_.click(add_empty_button, main_window_)) << page_.last_error();
        EXPECT_TRUE(wait_until([&] { return open_overlays() == 0; }, 10s)) << "a press elsewhere left it open";
        EXPECT_FALSE(wait_until(
            [&] { return page_.texts(".cue-row .marquee-text").size() + page_.texts(grid_pad).size() != cues; }, 1s))
            << "the press that closed the overlay added a cue";
    }
};

TEST_F(OverlayPressesDesk, EveryPressThatStartsOrStopsACueIsHeardWhateverOverlayIsOpenAndClosesIt) {
    for (const Overlay& overlay : list_overlays)
        ASSERT_NO_FATAL_FAILURE(press_through(overlay, {std::begin(list_controls), std::end(list_controls)}, true));

    ASSERT_TRUE(page_.click(pad_view_button, main_window_)) << page_.last_error();
    ASSERT_TRUE(wait_until([&] { return !page_.rects(grid_pad).empty(); }, 20s)) << "no pads";
    const std::vector<Control> pads{{"pad", grid_pad, true},
                                    {"pad's stop button", ".pad-view .pad-grid .pad.playing button", false}};
    // The pads' view has no list, so no row, badge or list menu.
    for (const Overlay& overlay : {list_overlays[0], list_overlays[1], list_overlays[2], list_overlays[6]})
        ASSERT_NO_FATAL_FAILURE(press_through(overlay, pads, false));
}

// A field of a main window popup: the popup's button, a button of the popup clicked first (empty:
// none), and the field.
struct PopupField {
    const char* name;
    const char* button;
    const char* before;
    const char* field;
};

const PopupField popup_fields[] = {
    {"new tag", ".top-bar .button:has(img[src*='/tags'])", "", ".popup-button-content input[id^='text-input-']"},
    {"tag rename", ".top-bar .button:has(img[src*='/tags'])",
     ".popup-button-content .button:has(img[src*='/text-cursor-input'])",
     ".popup-button-content .horizontal:has(img[src*='/check']) input"},
};

TEST_F(OverlayPressesDesk, EscapeInEveryPopupFieldOfTheMainWindowStopsAllAtOnce) {
    for (const PopupField& f : popup_fields) {
        SCOPED_TRACE(f.name);
        ASSERT_NO_FATAL_FAILURE(ready(true, true));
        ASSERT_TRUE(page_.click(f.button, main_window_)) << page_.last_error();
        ASSERT_TRUE(wait_until([&] { return shown(panel); }, 10s)) << "the popup never showed";
        if (*f.before) {
            ASSERT_TRUE(page_.click(f.before, main_window_)) << page_.last_error();
        }
        ASSERT_TRUE(wait_until([&] { return !page_.rects(f.field).empty(); }, 10s)) << "no field " << f.field;
        ASSERT_TRUE(page_.click(f.field, main_window_)) << page_.last_error();
        ASSERT_TRUE(wait_until(
            [&] {
                const auto in = page_.query("return document.activeElement?.matches(" + nlohmann::json(f.field).dump() +
                                            ") ?? false;");
                return in && *in == true;
            },
            10s))
            << "the click left the field without the focus";
        press(main_window_, "Escape");
        ASSERT_TRUE(silent()) << "the first Escape did not stop all";
        EXPECT_TRUE(wait_until([&] { return page_.rects(panel).empty(); }, 10s)) << "the Escape left the popup open";
    }
}

}  // namespace
}  // namespace process_test_support::overlay_presses_e2e_test
