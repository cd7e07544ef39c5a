// The audio track form of the Edit Cue window's "Track" panel on a private X display: the window
// opened by the main window's opener for a cue holding an analysed audio track. The page lays the
// seven action buttons across the whole track grid, each row's label in the first column and its
// control across the other three (units at least 40 px wide, each whole), the file's analysis
// below the grid, all inside the window; a real click on the Volume slider's track reaches the store. Photographed in
// both themes: /tmp/edit-cue-audio{,-info}-{light,dark}.png (and into $TOLVANE_E2E_SCREENSHOTS when set).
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

namespace edit_cue_audio_window_test {

namespace {

using namespace window_harness;
using webview_shell::testing::ask;
using page_waits::two_frames;

engine::Cue show_cue() {
    engine::Cue cue = edit_cue_opening::opening_cue();
    engine::Track music = edit_cue_opening::music_track();
    engine::AudioTrack& a = *music.audio();
    a.path = "/show/audio/a rather long folder name/Overture (final mix).wav";
    a.volume = 0.5;
    a.start = core::Duration::from_millis(1500);
    a.fadein = core::Duration::from_secs(2);
    a.fadeoutcurve = engine::FadeCurve::SCurve;
    engine::SourceInfo info;
    info.loudness = -18.3;
    info.truepeakdb = -0.5;
    info.extension = "wav";
    info.codec = "pcm_s24le";
    info.channels = 2;
    info.samplerate = 48000;
    info.bitdepth = 24;
    info.filesize = 27'648'000;
    info.frames = 48000 * 96;
    info.soundstart = core::Duration::from_millis(1250);
    info.soundend = core::Duration::from_secs(95);
    info.bpm = 120.0;
    info.key = "D major";
    a.sourceinfo = info;
    a.eq.band.resize(1);
    cue.tracks = {std::move(music)};
    return cue;
}

// The form's layout: the header row, the row labels, the grid's column count, every row that
// breaks the grid (a label not in the first column, a control not reaching the grid's right edge, a
// cell outside the window), the unit labels' widths and the analysis block under the grid.
const std::string layout_script = form_grid::script(R"js(
const grid = document.querySelector('.grid-track');
if (!grid) return null;
const g = grid.getBoundingClientRect();
const header = grid.children[0], h = header.getBoundingClientRect();
const rows = [], broken = [];
if (!header.classList.contains('grid-track-span-4') || Math.abs(h.left - g.left) > 1 || Math.abs(h.right - g.right) > 1)
  broken.push('header');
for (const p of pairs(grid, 1)) {
  rows.push(p.name);
  broken.push(...trackGridBreaks(p, g));
  if (p.c.height <= 0 || p.l.top < h.bottom || p.c.right > window.innerWidth) broken.push(p.name + ': outside');
}
const info = document.querySelector('.vertical.start-2 .track-form');
const i = info ? info.getBoundingClientRect() : null;
return {rows, broken, columns: getComputedStyle(grid).gridTemplateColumns.split(' ').length,
        buttons: [...header.querySelectorAll('button img')].map(i => i.src.split('/').pop().replace(/-[^-]*$/, '')),
        toggled: [...header.querySelectorAll('button')].map(b => b.classList.contains('toggled')),
        units: [...grid.querySelectorAll('.width-40')].map(u => [u.textContent, u.getBoundingClientRect().width >= 40, u.scrollWidth <= u.clientWidth]),
        info: i ? {below: i.top >= g.bottom, pairs: info.children.length / 2,
                   columns: getComputedStyle(info).gridTemplateColumns.split(' ').length} : null};
)js");

// What the page must show (built outside the coroutine: g++ 12 cannot keep braced lists of string
// literals in a coroutine frame).
json expected_rows() {
    return {"Path", "Output", "Loudness", "Volume", "Start", "End", "Fade In", "Fade In Curve", "Fade Out",
            "Fade Out Curve"};
}
json expected_buttons() {
    return {"flip-horizontal-2", "mail-x", "chart-line", "text-cursor-input", "sliders-horizontal", "telescope",
            "file-output"};
}
// Only "Track EQ" (the equaliser on, with a band on) looks pressed.
json expected_toggled() { return {false, false, false, false, true, false, false}; }
// Each unit whole in a column at least 40 px wide ("LUFS" is wider than 40 px at the normal size).
json expected_units() { return json::parse(R"([["LUFS", true, true], ["dB", true, true]])"); }
json expected_info() { return {{"below", true}, {"pairs", 13}, {"columns", 2}}; }
json expected_steppers() { return {"-24.3", "-6"}; }

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    edit_cue_opening::OpenedWindow opened = co_await edit_cue_opening::open(shell, store);
    if (!opened.page) co_return;
    auto& window = opened.page;
    const std::string x_window = co_await edit_cue_opening::x_window();

    const json rows = expected_rows();
    const json layout = co_await ask_until(window, layout_script, [&](const json& v) {
        return v.is_object() && v["rows"] == rows;
    });
    EXPECT_TRUE(layout.is_object()) << "no form";
    if (layout.is_object()) {
        EXPECT_EQ(layout["rows"], rows);
        EXPECT_EQ(layout["broken"], json::array());
        EXPECT_EQ(layout["columns"], json(4));
        EXPECT_EQ(layout["buttons"], expected_buttons());
        EXPECT_EQ(layout["toggled"], expected_toggled());
        EXPECT_EQ(layout["units"], expected_units());
        EXPECT_EQ(layout["info"], expected_info());
    }
    EXPECT_EQ(co_await ask_json(window, "return [...document.querySelectorAll('input.stepper')].map(s => s.value)"),
              expected_steppers());
    // A worded button keeps its whole label beside the stepper in its row (an ellipsis is the
    // style's answer to a long name, not to a one-word caption).
    const json normalize = co_await ask_json(window, R"js(
const label = [...document.querySelectorAll('.grid-track button .label')].find(l => l.textContent === 'Normalize');
return label ? [label.scrollWidth, label.clientWidth] : null;)js");
    EXPECT_TRUE(normalize.is_array() && normalize[0].get<double>() <= normalize[1].get<double>())
        << "\"Normalize\" cut by its ellipsis (its text's width, then its box's): " << normalize.dump();

    const std::vector<std::string> themes{"light", "dark"};
    for (const std::string& theme : themes) {
        co_await window_harness::show_theme_legible(window, theme, "edit-cue-audio-");
        if (x_window.empty()) continue;
        // The top of the form, then its end with the file's analysis.
        for (const char* part : {"", "-info"}) {
            if (*part) {
                (void)co_await ask(window, "document.querySelector('.track-form').scrollIntoView(false); return null");
                co_await two_frames(window);
            }
            co_await window_harness::photograph(x_window,
                                                  "edit-cue-audio" + std::string(part) + "-" + theme + ".png");
        }
        (void)co_await ask(window, "document.querySelector('.grid-track').scrollIntoView(true); return null");
    }

    // A real press on the fader's track: the thumb jumps there only when pressed on it, so drag
    // the thumb (at its position for 0.5 volume: sqrt 0.707) towards the left.
    const json thumb = co_await ask_json(window, R"js(
const s = document.querySelector('input.slider');
const r = s.getBoundingClientRect();
const x = r.left + 11 + (r.width - 22) * Math.sqrt(0.5);
return [Math.round(window.screenX + x), Math.round(window.screenY + r.top + r.height / 2),
        Math.round(window.screenX + r.left + 11 + (r.width - 22) * 0.25)];
)js");
    if (thumb.is_array() && !x_window.empty()) {
        (void)co_await run_program("xdotool mousemove --window " + x_window + " 0 0 mousemove " +
                                   std::to_string(thumb[0].get<int>()) + " " + std::to_string(thumb[1].get<int>()) +
                                   " mousedown 1 mousemove " + std::to_string(thumb[2].get<int>()) + " " +
                                   std::to_string(thumb[1].get<int>()) + " mouseup 1");
        EXPECT_TRUE(co_await webview_shell::testing::wait_until(
            [&] { return store.cues().peek()[0].tracks[0].audio()->volume < 0.2; }, 5s))
            << "volume " << store.cues().peek()[0].tracks[0].audio()->volume;
    }

    window.reset();
    window_harness::stop(shell);
}

TEST(EditCueAudioWindow, AudioFormSitsOnTheTrackGridInBothThemes) {
    watchdog::start(120);
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    store.cues().write({show_cue()});
    edit_cue_opening::set_main_output(store);
    EXPECT_EQ(window_harness::run(store, "tolvane-audio-form", {1280, 900}, drive), 0);
}

}  // namespace

}  // namespace edit_cue_audio_window_test
