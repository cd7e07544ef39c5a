// The click and go track forms of the Edit Cue window's "Track" panel on a private X display: the
// window opened by the main window's opener for a cue holding a click track and a go track. For
// each form the page lays the rows out on the four-column track grid (label in the first column,
// control across the other three, units 40 px wide) inside the window, and each is photographed in
// both themes: /tmp/edit-cue-{click,go}-{light,dark}.png (and into $TOLVANE_E2E_SCREENSHOTS when
// set).
#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/state/global_store.hpp"
#include "engine/track_edit.hpp"
#include "process/startup.hpp"
#include "runtime/time.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"

#include "support/edit_cue_opening.hpp"
#include "support/form_grid.hpp"
#include "support/hidden_desk.hpp"
#include "support/page_waits.hpp"
#include "support/watchdog.hpp"
#include "webview_shell/testing/outside_programs.hpp"
#include "webview_shell/testing/page_queries.hpp"

namespace track_editor_forms_window_test {

namespace {

using namespace window_harness;
using webview_shell::DesktopHandle;
using webview_shell::testing::ask;

engine::Cue show_cue() {
    engine::Cue cue = edit_cue_opening::opening_cue();
    engine::Track music = edit_cue_opening::music_track();
    music.audio()->markers = {{3, core::Duration::from_secs(4)}};
    music.audio()->path = "/home/operator/Shows/Spring production/Sound/Act one/Act1_Scene2_Thunderstorm_Rolling.wav";
    engine::Track click = engine::new_click_track("out");
    click.id = "c1-click";
    click.name = "Count-in";
    click.click()->endmarker = 3;
    // Both start with the cue, so the click reaches the music's marker at 4 s.
    click.trigger = engine::Trigger::ImmediateWithDelay;
    music.trigger = engine::Trigger::ImmediateWithDelay;
    engine::Track go = engine::new_go_track("c1");
    go.id = "c1-go";
    go.name = "Play Cue 002 \u00b7 Act1_Scene2_Thunderstorm_Rolling";
    go.go()->mode = engine::GoAction::PlayCue;
    go.go()->target = "c2";
    go.go()->fadeoverride = core::Duration::from_millis(2500);
    // Follows the click from its own marker: the form shows the Click and Marker pickers.
    engine::Track chorus = engine::new_audio_track("out");
    chorus.id = "c1-sync";
    chorus.name = "Chorus";
    chorus.trigger = engine::Trigger::SyncToClick;
    chorus.audio()->markers = {{5, core::Duration::from_millis(12'500)}};
    chorus.audio()->syncmarker = 5;
    chorus.audio()->syncclick = "c1-click";
    cue.tracks = {std::move(click), std::move(go), std::move(music), std::move(chorus)};
    return cue;
}

// The form's layout: its row labels, the grid's column count, and every row that breaks the grid (a
// label not in the first column, a control not reaching the grid's right edge, a cell outside the
// window), with the widths of the unit labels.
const std::string layout_script = form_grid::script(R"js(
const grid = document.querySelector('.grid-track');
if (!grid) return null;
const g = grid.getBoundingClientRect();
const rows = [], broken = [];
for (const p of pairs(grid)) {
  rows.push(p.name);
  broken.push(...trackGridBreaks(p, g));
  if (p.c.height <= 0 || p.l.bottom > window.innerHeight || p.c.bottom > window.innerHeight || p.c.right > window.innerWidth)
    broken.push(p.name + ': outside');
}
return {rows, broken, columns: getComputedStyle(grid).gridTemplateColumns.split(' ').length,
        units: [...grid.querySelectorAll('.width-40')].map(u => [u.textContent, u.getBoundingClientRect().width])};
)js");

// The sync-to-click pickers and steppers: each shown text with what hides part of it (an ellipsis
// of a picker, a number running under a stepper's buttons).
constexpr const char* sync_script = R"js(
const grid = [...document.querySelectorAll('.grid-2.center-2')].find(g => g.textContent.includes('After'));
if (!grid) return null;
const seen = [];
for (const l of grid.querySelectorAll('.dropdown .button .label'))
  seen.push(l.textContent + (l.scrollWidth > l.clientWidth ? ' cut' : ''));
const canvas = document.createElement('canvas').getContext('2d');
for (const input of grid.querySelectorAll('input.stepper')) {
  const cs = getComputedStyle(input), r = input.getBoundingClientRect();
  canvas.font = cs.fontWeight + ' ' + cs.fontSize + ' ' + cs.fontFamily;
  const half = canvas.measureText(input.value).width / 2, mid = (r.left + r.right) / 2;
  const w = input.parentElement;
  const cut = mid - half < w.querySelector('.stepper-button-left').getBoundingClientRect().right ||
              mid + half > w.querySelector('.stepper-button-right').getBoundingClientRect().left;
  seen.push(input.value + (cut ? ' cut' : ''));
}
return seen;
)js";

// The Path field: "end" while it shows the end of its path (where the file's name is), else how
// much of the end is hidden.
constexpr const char* path_end_script =
    "const f = [...document.querySelectorAll('.grid-track input')].find((i) => i.value.endsWith('.wav'));"
    "if (!f) return 'no field'; const hidden = f.scrollWidth - f.clientWidth - f.scrollLeft;"
    "return hidden <= 1 ? 'end' : Math.round(hidden) + ' px of the end hidden'";

// The go form's Cue picker opened: true once its list is shown.
constexpr const char* open_cue_list_script =
    "const b = [...document.querySelectorAll('.grid-track .dropdown button')]"
    ".find((x) => x.textContent.includes('Thunderstorm'));"
    "if (!b) return false; if (!document.querySelector('.dropdown-content')) b.click();"
    "const list = document.querySelector('.dropdown-content');"
    "return !!list && list.getBoundingClientRect().height > 0 && getComputedStyle(list).visibility === 'visible'";

// The pitch reset button: "disabled", "enabled" or "missing".
constexpr const char* reset_script =
    "const b = document.querySelector('.grid-track img[src*=\"rotate-ccw\"]')?.closest('button');"
    "return b ? (b.disabled ? 'disabled' : 'enabled') : 'missing'";

// Built outside the coroutines: g++ 12 cannot keep a braced list of string literals in a coroutine
// frame.
json click_rows() { return {"Output", "Sound", "Pitch", "Accent Pitch", "BPM", "Beats per Bar", "Length", "Volume"}; }
json click_units() {
    // Units sit in a column 40 px wide.
    return json::array({json::array({"Hz", 40}), json::array({"Hz", 40}), json::array({"dB", 40})});
}
json sync_texts() { return {"Count-in", "m5 \u00b7 00:00:12", "4", "0"}; }
json go_rows() { return {"Action", "Cue", "Start Override", "Fade In Override", "Fade Curve"}; }

runtime::Task<void> check_form(DesktopHandle window, std::string x_window, json rows, json units, std::string name) {
    const json layout =
        co_await ask_until(window, layout_script, [&](const json& v) { return v.is_object() && v["rows"] == rows; });
    EXPECT_TRUE(layout.is_object()) << name << ": no form";
    if (layout.is_object()) {
        EXPECT_EQ(layout["rows"], rows) << name;
        EXPECT_EQ(layout["broken"], json::array()) << name;
        EXPECT_EQ(layout["columns"], json(4)) << name;
        EXPECT_EQ(layout["units"], units) << name;
    }
    for (const char* theme : {"light", "dark"}) {
        co_await window_harness::show_theme_legible(window, theme, "edit-cue-" + name + "-");
        co_await window_harness::photograph(x_window, "edit-cue-" + name + "-" + theme + ".png");
    }
}

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    edit_cue_opening::OpenedWindow opened = co_await edit_cue_opening::open(shell, store);
    if (!opened.page) co_return;
    auto& window = opened.page;
    const std::string x_window = co_await edit_cue_opening::x_window();

    // The click track is selected first; its marker lies after its start, so no status shows.
    co_await check_form(window, x_window, click_rows(), click_units(), "click");
    EXPECT_EQ(co_await ask_json(window, reset_script), json("disabled")) << "both pitches are at their defaults";

    // Selecting the go track in the track list shows its form.
    (void)co_await ask(window, "document.getElementById('c1-go').click(); return null");
    co_await check_form(window, x_window, go_rows(), json::array(), "go");
    // Its Cue picker opened: the list of cues, a long name among them, is inside the window.
    const json opened_list =
        co_await ask_until(window, open_cue_list_script, [](const json& v) { return v == true; }, std::chrono::seconds(10));
    EXPECT_EQ(opened_list, json(true)) << "the Cue picker never opened";
    for (const char* theme : {"light", "dark"}) {
        co_await window_harness::show_theme_legible(window, theme, "edit-cue-go-cues-");
        co_await window_harness::photograph(x_window, std::string("edit-cue-go-cues-") + theme + ".png");
    }
    (void)co_await ask(window, "document.querySelector('.dropdown-overlay.open')?.click(); return null");

    // The music's form: its Path field shows the end of the path, where the file's name is.
    (void)co_await ask(window, "document.getElementById('c1-music').click(); return null");
    const json path_end =
        co_await ask_until(window, path_end_script, [](const json& v) { return v == "end"; }, std::chrono::seconds(10));
    EXPECT_EQ(path_end, json("end")) << "the Path field hides the file's name";
    for (const char* theme : {"light", "dark"}) {
        co_await window_harness::show_theme_legible(window, theme, "edit-cue-audio-");
        co_await window_harness::photograph(x_window, std::string("edit-cue-audio-") + theme + ".png");
    }

    // A track synced to the click: at the window's default width both pickers show their whole
    // choice, and the steppers' numbers stay between their buttons.
    (void)co_await ask(window, "document.getElementById('c1-sync').click(); return null");
    const json sync = co_await ask_until(window, sync_script, [](const json& v) { return v.is_array() && v.size() == 4; });
    EXPECT_EQ(sync, sync_texts());
    for (const char* theme : {"light", "dark"}) {
        co_await window_harness::show_theme_legible(window, theme, "edit-cue-sync-");
        co_await window_harness::photograph(x_window, std::string("edit-cue-sync-") + theme + ".png");
    }

    window.reset();
    window_harness::stop(shell);
}

TEST(TrackEditorFormsWindow, ClickAndGoFormsSitOnTheTrackGridInBothThemes) {
    watchdog::start(120);
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    engine::Cue next;
    next.id = "c2";
    next.number = 2;
    next.name = "Act1_Scene2_Thunderstorm_Rolling";
    store.cues().write({show_cue(), std::move(next)});
    edit_cue_opening::set_main_output(store);
    EXPECT_EQ(window_harness::run(store, "tolvane-track-forms", {1280, 900}, drive), 0);
}

}  // namespace

}  // namespace track_editor_forms_window_test
