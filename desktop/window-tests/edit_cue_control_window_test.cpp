// The Edit Cue window's control track form on a private X display: for a cue whose track is an OSC
// fader on a DiGiCo S-Series console, the page lays the form out as a grid of a label column and
// a control cell spanning the other three columns, every label left of its control on the same
// line, the dropdowns and text field filling their cells; a console fader on "Input -> Aux" shows
// its four rows. Screenshots go to /tmp/edit-cue-control-{light,dark}.png (and into
// $TOLVANE_E2E_SCREENSHOTS when set).
#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/state/global_store.hpp"
#include "engine/track_edit.hpp"
#include "process/startup.hpp"
#include "runtime/time.hpp"
#include "support/edit_cue_opening.hpp"
#include "support/hidden_desk.hpp"
#include "support/page_waits.hpp"
#include "support/watchdog.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/outside_programs.hpp"
#include "webview_shell/testing/page_queries.hpp"

namespace edit_cue_control_window_test {

namespace {

using namespace window_harness;

engine::Cue show_cue() {
    engine::Cue cue;
    cue.id = "c1";
    cue.name = "Opening";
    engine::Track fader = engine::new_control_track();
    fader.id = "c1-t0";
    fader.name = "Band down";
    fader.control()->device = "desk";
    fader.control()->command = engine::ControlCommand{engine::ControlAction{engine::ActionFader{72, "-5"}}};
    cue.tracks.push_back(std::move(fader));
    return cue;
}

// Each row of the form: its label, the label cell's and the control cell's rectangles, and the
// rectangle of the dropdown or text field inside (none for a stepper, which keeps its own width).
constexpr const char* rows_script = R"js(
const grid = document.querySelector('.grid-track');
if (!grid) return null;
const box = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
const cells = [...grid.children];
const rows = [];
for (let i = 0; i + 1 < cells.length; i += 2) {
  const control = cells[i + 1].querySelector('.dropdown-container, input:not(.stepper)');
  rows.push({label: cells[i].textContent, labelBox: box(cells[i]), cellBox: box(cells[i + 1]),
             controlBox: control ? box(control) : null});
}
return {display: getComputedStyle(grid).display, columns: getComputedStyle(grid).gridTemplateColumns.split(' ').length,
        grid: box(grid), rows};
)js";

// Braced lists stay out of the coroutine: g++ 12 cannot build their arrays in a coroutine frame.
const std::vector<std::string> osc_fader_rows = {"Device", "Command Type", "Channel", "Number", "Level (dB)"};
const std::vector<std::string> console_fader_rows = {"Device", "Command Type", "Fader", "Channel", "Aux", "Level (dB)"};
const json osc_fader_dropdowns = json::parse(R"j(["Console", "Fader", "Bus (aux/group)"])j");

bool laid_out(const json& v) { return v.is_object() && v["display"] == "grid" && v["rows"].size() >= 5; }

void expect_rows_in_place(const json& form, const std::vector<std::string>& labels) {
    ASSERT_TRUE(form.is_object()) << form.dump();
    EXPECT_EQ(form["display"], "grid");
    EXPECT_EQ(form["columns"], 4);
    std::vector<std::string> shown;
    for (const json& row : form["rows"]) shown.push_back(row["label"].get<std::string>());
    EXPECT_EQ(shown, labels);
    const double grid_right = form["grid"][0].get<double>() + form["grid"][2].get<double>();
    for (const json& row : form["rows"]) {
        const std::string label = row["label"];
        const json& l = row["labelBox"];
        const json& c = row["cellBox"];
        EXPECT_LT(l[0].get<double>() + l[2].get<double>(), c[0].get<double>() + 0.5) << label << " left of its control";
        EXPECT_NEAR(l[1].get<double>() + l[3].get<double>() / 2, c[1].get<double>() + c[3].get<double>() / 2, 2.0)
            << label << " on its control's line";
        EXPECT_NEAR(c[0].get<double>() + c[2].get<double>(), grid_right, 1.0) << label << " spans to the grid's end";
        // The label column is the same for every row.
        EXPECT_NEAR(l[0].get<double>(), form["rows"][0]["labelBox"][0].get<double>(), 0.5) << label;
        EXPECT_NEAR(c[0].get<double>(), form["rows"][0]["cellBox"][0].get<double>(), 0.5) << label;
        if (row["controlBox"].is_array()) {
            EXPECT_NEAR(row["controlBox"][2].get<double>(), c[2].get<double>(), 1.0) << label << " fills its cell";
        }
    }
}

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    edit_cue_opening::OpenedWindow opened = co_await edit_cue_opening::open(shell, store);
    if (!opened.page) co_return;
    auto& window = opened.page;

    const json form = co_await ask_until(window, rows_script, laid_out);
    expect_rows_in_place(form, osc_fader_rows);
    EXPECT_EQ(co_await ask_json(window, "return [...document.querySelectorAll('.grid-track .dropdown-container')]"
                                        ".map(e => e.textContent.trim())"),
              osc_fader_dropdowns);
    EXPECT_EQ(co_await ask_json(window, webview_shell::testing::inside_window_script(".grid-track")), "inside");

    const std::string x_window = co_await edit_cue_opening::x_window();
    for (const char* theme : {"light", "dark"}) {
        co_await window_harness::show_theme_legible(window, theme, "edit-cue-control-");
        co_await window_harness::photograph(x_window, std::string("edit-cue-control-") + theme + ".png");
    }

    // A console fader to an aux: the route, channel, aux and level rows in the same grid.
    store.cue(0).field(&engine::Cue::tracks, state::cue_tracks_step).at(0).update([](engine::Track& t) {
        t.control()->device = "sq";
        t.control()->command =
            engine::ControlCommand{engine::SqCommand{engine::SqFaderCmd{engine::MixerRoute::InputToAux, 3, 4, ""}}};
    });
    const json sq = co_await ask_until(window, rows_script, [](const json& v) {
        return laid_out(v) && v["rows"].size() == 6 && v["rows"][2]["label"] == "Fader";
    });
    expect_rows_in_place(sq, console_fader_rows);
    EXPECT_EQ(co_await ask_json(window, "return document.querySelector('.grid-track input[placeholder]')"
                                        "?.getAttribute('placeholder')"),
              json("-inf \u2026 +10"));

    window.reset();
    window_harness::stop(shell);
}

TEST(EditCueControlWindow, LaysTheControlTrackFormOutAsALabelledGrid) {
    watchdog::start(150);
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    store.project().update([](engine::project::Project& p) {
        p.control_devices = {
            {"desk", "Console", engine::DeviceOSC{{}, {}, engine::ConsoleModel::DigicoS, {}}},
            {"sq", "SQ-5", engine::DeviceAllenHeathSQ{}},
        };
    });
    store.cues().write({show_cue()});
    EXPECT_EQ(window_harness::run(store, "tolvane-edit-cue-control", {1280, 800}, drive), 0);
}

}  // namespace

}  // namespace edit_cue_control_window_test
