// The Edit Cue window's waveform editor on a private X display: for a cue whose first track is an
// analysed 10 s audio file (trimmed to 2..8 s with 1 s and 1.5 s fades, two envelope points and
// marker 7), the page draws the outline, stands the four grab handles where the track's times put
// them over the measured drawing area, opens the right-click menu under a real right-click, and
// while the track plays the page animates "--fill" on the shapes that draw it. Screenshots go to
// /tmp/edit-cue-waveform-{light,dark,zoomed,menu,playing}.png (and into $TOLVANE_E2E_SCREENSHOTS when set).
#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/playback/live_playback.hpp"
#include "engine/playback/track_state.hpp"
#include "engine/state/global_store.hpp"
#include "engine/track_edit.hpp"
#include "process/startup.hpp"
#include "runtime/time.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"

#include "support/edit_cue_opening.hpp"
#include "support/hidden_desk.hpp"
#include "support/page_waits.hpp"
#include "support/watchdog.hpp"
#include "webview_shell/testing/outside_programs.hpp"
#include "webview_shell/testing/page_queries.hpp"

namespace edit_cue_waveform_window_test {

namespace {

using namespace window_harness;
namespace playback = tolvane::engine::playback;
using webview_shell::DesktopHandle;
using webview_shell::testing::ask;
using webview_shell::testing::pointer_to;
using page_waits::two_frames;

constexpr double file_seconds = 10;
constexpr std::uint64_t file_frames = 480000;  // 10 s at 48 kHz

// A track as analysis leaves it: source info and peaks of an uneven level, so the outline has a
// shape a screenshot shows.
engine::Track analysed_track() {
    engine::Track track = engine::new_audio_track("");
    track.id = "c1-t0";
    track.name = "Intro music";
    engine::AudioTrack& audio = *track.audio();
    engine::SourceInfo info;
    info.samplerate = 48000;
    info.channels = 2;
    info.frames = file_frames;
    audio.sourceinfo = info;
    auto peaks = std::make_shared<engine::WaveformPeaks>();
    peaks->frames_per_peak = 480;
    peaks->sample_rate = 48000;
    for (int i = 0; i < 1000; ++i) {
        const double beat = std::abs(std::sin(i * 0.05));
        const double swell = 0.6 + 0.4 * std::sin(i * 0.013);
        peaks->peaks.push_back(static_cast<float>(0.1 + 0.8 * beat * swell));
    }
    audio.peaks = std::move(peaks);
    audio.start = core::Duration::from_secs(2);
    audio.end = core::Duration::from_secs(8);
    audio.fadein = core::Duration::from_secs(1);
    audio.fadeout = core::Duration::from_millis(1500);
    audio.envelope = {{3.0f, 0.0f}, {5.0f, -6.0f}};
    audio.markers = {{7, core::Duration::from_secs(6)}};
    return track;
}

engine::Cue show_cue() {
    engine::Cue cue;
    cue.id = "c1";
    cue.name = "Opening";
    cue.tracks.push_back(analysed_track());
    engine::Track lights = engine::new_control_track();
    lights.id = "c1-t1";
    lights.name = "Lights";
    cue.tracks.push_back(std::move(lights));
    return cue;
}

// The content element's rectangle and the centres of the four trim handles' drawn circles (start,
// end, fade-in end, fade-out start), in page pixels.
constexpr const char* geometry_script = R"js(
const content = document.querySelector('#wf-scroll-c1-t0 .waveform-content');
if (!content) return null;
const c = content.getBoundingClientRect();
const handles = [...content.querySelectorAll('g[style="cursor: ew-resize;"]')]
    .filter(g => g.querySelectorAll('circle').length === 2)
    .map(g => { const r = g.querySelectorAll('circle')[1].getBoundingClientRect();
                return [r.left + r.width / 2, r.top + r.height / 2, r.width]; });
return {x: c.left, y: c.top, width: c.width, height: c.height, handles};
)js";

struct HandleCheck {
    const char* name;
    double seconds;
    bool top;  // the fade handles stand on the top edge, the trims on the bottom one
};
constexpr HandleCheck handle_checks[] = {
    {"start", 2.0, false}, {"end", 8.0, false}, {"fade-in end", 3.0, true}, {"fade-out start", 6.5, true}};

// Where the geometry puts handle `h` over the content rectangle `g`: the drawing area starts 7 px in
// and is the content's width less 14, whole pixels.
double expected_x(const json& g, const HandleCheck& h) {
    const double drawing = std::floor(g["width"].get<double>() - 14);
    return g["x"].get<double>() + 7 + h.seconds / file_seconds * drawing;
}
double expected_y(const json& g, const HandleCheck& h) {
    return g["y"].get<double>() + (h.top ? 6.5 : g["height"].get<double>() - 6.5);
}
bool handles_in_place(const json& g) {
    if (!g.is_object() || !g["handles"].is_array() || g["handles"].size() != std::size(handle_checks)) return false;
    for (std::size_t i = 0; i < std::size(handle_checks); ++i) {
        const json& at = g["handles"][i];
        if (std::abs(at[0].get<double>() - expected_x(g, handle_checks[i])) > 1.0 ||
            std::abs(at[1].get<double>() - expected_y(g, handle_checks[i])) > 1.0)
            return false;
    }
    return true;
}

// Page x, y to the X window's own pixels: the page fills the window's client area at its bottom.
runtime::Task<std::optional<std::pair<double, double>>> window_point(DesktopHandle window, const std::string& x_window,
                                                                     double x, double y) {
    const std::string shell = co_await run_program("xdotool getwindowgeometry --shell " + x_window);
    int height = 0;
    if (const auto at = shell.find("HEIGHT="); at == std::string::npos ||
                                               std::sscanf(shell.c_str() + at, "HEIGHT=%d", &height) != 1)
        co_return std::nullopt;
    const json inner = co_await ask_json(window, "return window.innerHeight");
    if (!inner.is_number()) co_return std::nullopt;
    co_return std::pair{x, y + height - inner.get<double>()};
}

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    edit_cue_opening::OpenedWindow opened = co_await edit_cue_opening::open(shell, store);
    if (!opened.page) co_return;
    auto& window = opened.page;

    // The outline, once the editor has measured its drawing area.
    const json d = co_await ask_until(
        window, "return document.getElementById('wfpath-c1-t0')?.getAttribute('d') || ''",
        [](const json& v) { return v.is_string() && !v.get<std::string>().empty(); });
    EXPECT_TRUE(d.is_string() && !d.get<std::string>().empty()) << "no outline: " << d.dump();
    EXPECT_EQ(co_await ask_json(window, webview_shell::testing::inside_window_script("#wf-scroll-c1-t0")), "inside");
    EXPECT_EQ(co_await ask_json(window, "return document.getElementById('wf-scroll-c1-t0').getBoundingClientRect()"
                                        ".height"),
              json(140.0));

    // The grab handles over the drawing area; waited for, as a late layout change must be measured
    // again and the handles follow it.
    const json geometry = co_await ask_until(window, geometry_script, handles_in_place, 10s);
    EXPECT_TRUE(handles_in_place(geometry)) << geometry.dump();
    if (geometry.is_object() && geometry["handles"].is_array()) {
        for (std::size_t i = 0; i < geometry["handles"].size() && i < std::size(handle_checks); ++i) {
            const HandleCheck& h = handle_checks[i];
            EXPECT_NEAR(geometry["handles"][i][0].get<double>(), expected_x(geometry, h), 1.0) << h.name;
            EXPECT_NEAR(geometry["handles"][i][1].get<double>(), expected_y(geometry, h), 1.0) << h.name;
            EXPECT_NEAR(geometry["handles"][i][2].get<double>(), 10.0, 0.5) << h.name << " radius 5";
        }
    }

    const std::string x_window = co_await edit_cue_opening::x_window();
    for (const char* theme : {"light", "dark"}) {
        co_await window_harness::show_theme_legible(window, theme, "edit-cue-waveform-");
        co_await photograph(x_window, std::string("edit-cue-waveform-") + theme + ".png");
    }

    // Zoomed in, the scrollbar under the drawing shows its thumb; zoomed to fit, it has none again.
    const char* const thumb = "return document.querySelectorAll('#wf-scroll-c1-t0 .wf-scrollbar-thumb').length";
    (void)co_await ask(window, "document.body.classList.replace('dark', 'light');"
                               "document.querySelector(\".button:has(img[src*='zoom-in'])\").click(); return null");
    EXPECT_EQ(co_await ask_until(window, thumb, [](const json& v) { return v == 1; }), json(1)) << "no thumb";
    EXPECT_EQ(co_await ask_json(window, "const r = document.getElementById('wf-scroll-c1-t0').getBoundingClientRect();"
                                        "const c = document.querySelector('#wf-scroll-c1-t0 .waveform-content')"
                                        ".getBoundingClientRect();"
                                        "const t = document.querySelector('#wf-scroll-c1-t0 .wf-scrollbar-track')"
                                        ".getBoundingClientRect();"
                                        "return t.height > 0 && t.top >= c.bottom && t.bottom <= r.bottom"),
              json(true))
        << "the scrollbar is not under the drawing";
    co_await two_frames(window);
    co_await photograph(x_window, "edit-cue-waveform-zoomed.png");
    (void)co_await ask(window, "document.querySelector(\".button:has(img[src*='maximize'])\").click(); return null");
    EXPECT_EQ(co_await ask_until(window, thumb, [](const json& v) { return v == 0; }), json(0));
    EXPECT_TRUE(handles_in_place(co_await ask_until(window, geometry_script, handles_in_place, 10s)))
        << "the handles did not come back with the zoom";

    // A real right-click at 4.2 s, high in the drawing: clear of handles, points and the marker.
    if (geometry.is_object() && !x_window.empty()) {
        const double x = geometry["x"].get<double>() + 7 + 0.42 * std::floor(geometry["width"].get<double>() - 14);
        const double y = geometry["y"].get<double>() + 30;
        if (const auto at = co_await window_point(window, x_window, x, y)) {
            (void)co_await run_program(pointer_to(x_window, at->first, at->second) + " && xdotool click 3");
        }
        const json labels = co_await ask_until(
            window, "return [...document.querySelectorAll('.context-menu-item')].map(e => e.textContent.trim())",
            [](const json& v) { return v.is_array() && !v.empty(); });
        EXPECT_EQ(labels, json::array({"Add marker", "Add automation point here", "Set start time here",
                                       "Set end time here", "Copy automation", "Paste automation"}));
        EXPECT_EQ(co_await ask_json(window, webview_shell::testing::inside_window_script(".context-menu-item")),
                  "inside");
        co_await two_frames(window);
        co_await photograph(x_window, "edit-cue-waveform-menu.png");
        (void)co_await ask(window, "document.querySelector('.context-menu-overlay.open')?.click(); return null");
        EXPECT_EQ(co_await ask_until(window, "return document.querySelectorAll('.context-menu-item').length",
                                     [](const json& v) { return v == 0; }),
                  json(0));
    }

    // The track plays from 2 s to 8 s of the file, begun 1 s ago: the page moves "--fill" on.
    const std::int64_t now_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    auto shared = std::make_shared<playback::TrackState>();
    shared->length = file_frames;
    shared->start_point = 96000;
    shared->end_point = 384000;
    store.field(&state::GlobalStore::live_playback, state::StoreField::live_playback)
        .update([&](playback::LivePlayback& live) {
            playback::LiveTrack track;
            track.kind = playback::LiveTrackKind::Sounding;
            track.shared = shared;
            track.started_at_ms = now_ms - 1'000;
            track.length = core::Duration::from_secs(6);
            live.live_cues["c1"].tracks["c1-t0"] = track;
            live.track_cues["c1-t0"] = "c1";
        });
    const std::string fill = "const e = document.getElementById('wf-scroll-c1-t0');"
                             "if (!e || !e.classList.contains('playing')) return null;"
                             "const part = e.querySelector('[data-fill-part]');"
                             "if (!part) return null;"
                             "const v = getComputedStyle(part).getPropertyValue('--fill').trim();"
                             "return v === '' ? null : parseFloat(v);";
    const json first = co_await ask_until(window, fill, [](const json& v) { return v.is_number() && v > 0.0; });
    EXPECT_TRUE(first.is_number()) << "the editor never played: " << first.dump();
    if (first.is_number()) {
        EXPECT_GT(first.get<double>(), 0.1);  // 1 s of 6 s had passed at the anchor
        EXPECT_LT(first.get<double>(), 0.9);
        const json later = co_await ask_until(window, fill, [&](const json& v) { return v.is_number() && v > first; });
        EXPECT_TRUE(later.is_number() && later > first) << "--fill stayed at " << first << ": " << later.dump();
        // Written on the shapes themselves: WebKit keeps memory for every element below an
        // element at each write of its inline custom property.
        EXPECT_EQ(co_await ask(window, "const e = document.getElementById('wf-scroll-c1-t0');"
                                       "return [e.style.getPropertyValue('--fill'),"
                                       " [...e.querySelectorAll('[data-fill-part]')].map((p) => p.style.getPropertyValue('--fill') !== '')]"),
                  std::string(R"(["",[true,true]])"));
    }
    co_await two_frames(window);
    co_await photograph(x_window, "edit-cue-waveform-playing.png");
    store.field(&state::GlobalStore::live_playback, state::StoreField::live_playback).write({});
    EXPECT_EQ(co_await ask_until(window, "return document.getElementById('wf-scroll-c1-t0').classList.contains('playing')",
                                 [](const json& v) { return v == false; }),
              json(false));
    // Stopped, the shapes give up the fill the page wrote for the editor's own 0.
    EXPECT_EQ(co_await ask_until(window,
                                 "const parts = [...document.querySelectorAll('#wf-scroll-c1-t0 [data-fill-part]')];"
                                 "return parts.length > 0 && parts.every((p) => getComputedStyle(p).getPropertyValue('--fill').trim() === '0')",
                                 [](const json& v) { return v == true; }),
              json(true));

    window.reset();
    window_harness::stop(shell);
}

TEST(EditCueWaveformWindow, DrawsTheAnalysedTrackWithHandlesInPlaceItsMenuAndThePlayedPart) {
    watchdog::start(150);
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    store.cues().write({show_cue()});
    EXPECT_EQ(window_harness::run(store, "tolvane-edit-cue-waveform", {1280, 800}, drive), 0);
}

}  // namespace

}  // namespace edit_cue_waveform_window_test
