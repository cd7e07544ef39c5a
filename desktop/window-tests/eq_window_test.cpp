// The EQ window on a private X display: opened for an audio track through its opener, the page
// lays the graph out over the window, draws the grid, the curve and the handles where the bands'
// values put them, a real click on the graph adds a band to the stored track and a real drag
// moves it; a 1 kHz tone played through the playback manager on a null sink of the private
// PulseAudio daemon fills the pre and post spectrum shapes with their peak at 1 kHz. Screenshots
// go to /tmp/eq-window-{light,dark}.png (and into $TOLVANE_E2E_SCREENSHOTS when set).
#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/playback/audio_multiplex.hpp"
#include "engine/playback/cue_play.hpp"
#include "engine/playback/playback_manager.hpp"
#include "engine/state/playback_adapter.hpp"
#include "engine/state/global_store.hpp"
#include "engine/track_edit.hpp"
#include "runtime/time.hpp"
#include "process/startup.hpp"
#include "ui/windows/eq/eq_window.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "platform/audio_host.hpp"
#include "platform/testing/pulse_null_sink.hpp"
#include "runtime/blocking_pool.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"

#include "support/hidden_desk.hpp"
#include "support/legibility.hpp"
#include "support/window_harness.hpp"
#include "webview_shell/testing/layout_scripts.hpp"
#include "webview_shell/testing/outside_programs.hpp"
#include "webview_shell/testing/page_queries.hpp"

namespace eq_window_test {

namespace {

namespace state = tolvane::engine::state;
namespace engine = tolvane::engine;
namespace frame = tolvane::ui::windows::frame;
namespace eqw = tolvane::ui::windows::eq;
using webview_shell::DesktopHandle;
using webview_shell::testing::ask;
using webview_shell::testing::pointer_to;
using webview_shell::testing::run_program;
using json = nlohmann::json;
using namespace std::chrono_literals;

namespace playback = tolvane::engine::playback;

// The test's own sink: runs side by side never share one.
const std::string sink_name = "tolvane_eq_window_" + std::to_string(::getpid());
const std::string sink_device = "wasapi:" + sink_name;

engine::Cue show_cue(const std::filesystem::path& tone, std::uint32_t frames) {
    engine::Cue cue;
    cue.id = "c1";
    cue.name = "Opening";
    engine::Track track = engine::new_audio_track("o1");
    track.id = "c1-t0";
    track.name = "Intro music";
    engine::Band low;
    low.type = engine::BandType::LowCut;
    low.freq = 80;
    engine::Band peak;
    peak.freq = 2000;
    peak.gain = 6;
    track.audio()->eq.band = {low, peak};
    track.trigger = engine::Trigger::ImmediateWithDelay;
    track.audio()->path = tone.string();
    engine::SourceInfo info;
    info.channels = 2;
    info.samplerate = 48000;
    info.frames = frames;
    track.audio()->sourceinfo = info;
    cue.tracks.push_back(std::move(track));
    return cue;
}

runtime::Task<json> ask_json(DesktopHandle window, std::string script) {
    auto answer = co_await ask(std::move(window), std::move(script));
    if (!answer) co_return json();
    co_return json::parse(*answer, nullptr, false);
}

template <class Done>
runtime::Task<json> ask_until(DesktopHandle window, std::string script, Done done, std::chrono::seconds limit = 20s) {
    const auto started = std::chrono::steady_clock::now();
    json value;
    while (std::chrono::steady_clock::now() - started < limit) {
        value = co_await ask_json(window, script);
        if (done(value)) break;
        co_await runtime::sleep(50ms);
    }
    co_return value;
}

runtime::Task<void> two_frames(DesktopHandle window) {
    (void)co_await ask_until(window, webview_shell::testing::two_frames_script, [](const json& v) { return v == true; });
}

// The graph's rectangle, the drawn handles' centres and the curve's path length, in page pixels.
constexpr const char* geometry_script = R"js(
const g = document.querySelector('.eq-editor');
if (!g) return null;
const r = g.getBoundingClientRect();
const handles = [...g.querySelectorAll('circle.eq-handle')].map(c => {
    const b = c.getBoundingClientRect(); return [b.left + b.width / 2, b.top + b.height / 2]; });
const curve = g.querySelector('path.eq-curve')?.getAttribute('d') || '';
const strip = document.querySelector('.eq-strip')?.getBoundingClientRect();
return {x: r.left, y: r.top, width: r.width, height: r.height, handles, curve: curve.length,
        grid: g.querySelectorAll('line.eq-grid').length, strip_top: strip ? strip.top : -1,
        body: document.body.getBoundingClientRect().height};
)js";

double x_of(const json& g, double freq) {
    return g["x"].get<double>() + g["width"].get<double>() * std::log(freq / 20.0) / std::log(1000.0);
}
double y_of(const json& g, double gain) {
    const double h = g["height"].get<double>();
    return g["y"].get<double>() + h / 2 - gain / 18.0 * h / 2;
}
// Laid out with one handle per band.
auto laid_out(std::size_t bands) {
    return [bands](const json& g) {
        return g.is_object() && g["width"].get<double>() > 0 && g["curve"].get<double>() > 0 &&
               g["handles"].size() == bands;
    };
}

// What breaks the window's layout: the graph running into the strip or squeezed, a strip control
// outside the window or over another one.
constexpr const char* layout_script = R"js(
const problems = [];
const g = document.querySelector('.eq-editor').getBoundingClientRect();
const strip = document.querySelector('.eq-strip');
const s = strip.getBoundingClientRect();
if (g.bottom > s.top + 0.5) problems.push(`the graph ends at ${g.bottom}, below the strip's top ${s.top}`);
if (g.height < 300) problems.push(`the graph is ${g.height} px tall`);
const boxes = [...strip.children].map(c => [c.textContent.trim() || c.className, c.getBoundingClientRect()]);
for (const [name, r] of boxes)
  if (r.left < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) problems.push(`${name} outside the window`);
for (let i = 0; i < boxes.length; ++i)
  for (let j = i + 1; j < boxes.length; ++j) {
    const [a, p] = boxes[i], [b, q] = boxes[j];
    if (p.left < q.right - 0.5 && q.left < p.right - 0.5 && p.top < q.bottom - 0.5 && q.top < p.bottom - 0.5)
      problems.push(`${a} over ${b}`);
  }
return problems;
)js";

// The body's UI-size class: "" (the default size), "ui-small" or "ui-tiny".
runtime::Task<void> ui_size(DesktopHandle window, std::string size) {
    std::string script = "document.body.classList.remove('ui-small', 'ui-tiny');";
    if (!size.empty()) script += "document.body.classList.add('" + size + "');";
    (void)co_await ask(std::move(window), script + "return null");
}

// Page x, y to the X window's own pixels: the page fills the window's client area at its bottom.
runtime::Task<std::optional<std::pair<double, double>>> window_point(DesktopHandle window, const std::string& x_window,
                                                                     double x, double y) {
    const std::string shell = co_await run_program("xdotool getwindowgeometry --shell " + x_window);
    int height = 0;
    if (const auto at = shell.find("HEIGHT=");
        at == std::string::npos || std::sscanf(shell.c_str() + at, "HEIGHT=%d", &height) != 1)
        co_return std::nullopt;
    const json inner = co_await ask_json(window, "return window.innerHeight");
    if (!inner.is_number()) co_return std::nullopt;
    co_return std::pair{x, y + height - inner.get<double>()};
}

const engine::Equalizer& stored_eq(state::AppStore& store) { return store.peek().project.cues[0].tracks[0].audio()->eq; }

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store, state::ManagerPlayback& port) {
    auto desk = co_await window_harness::desk(shell);
    co_await eqw::open_eq_window(&store, desk.windows, eqw::EqTarget::track("c1", "c1-t0"));
    const auto handle = store.peek().eq_window.lock();
    auto* opened = dynamic_cast<frame::SecondaryWindowShell*>(handle.get());
    EXPECT_NE(opened, nullptr) << "the opener keeps the window's handle";
    if (opened == nullptr) {
        webview_shell::testing::shut_down(shell);
        co_return;
    }
    auto window = shell.context(opened->window_id());
    EXPECT_TRUE(co_await webview_shell::testing::wait_until([&] { return hidden_desk::native_visible(*window); }, 10s))
        << "never shown";

    const json g = co_await ask_until(window, geometry_script, laid_out(2), 10s);
    EXPECT_TRUE(laid_out(2)(g)) << g.dump();
    if (!laid_out(2)(g)) {
        window.reset();
        webview_shell::testing::shut_down(shell);
        co_return;
    }
    EXPECT_EQ(g["grid"], json(15));
    // The graph fills the window inside the spacing, above the strip.
    EXPECT_GT(g["width"].get<double>(), 900);
    EXPECT_GT(g["height"].get<double>(), 300);
    EXPECT_GT(g["strip_top"].get<double>(), g["y"].get<double>() + g["height"].get<double>() - 1);
    EXPECT_NEAR(g["handles"][0][0].get<double>(), x_of(g, 80), 1.0) << "low cut";
    EXPECT_NEAR(g["handles"][0][1].get<double>(), y_of(g, 0), 1.0) << "a cut stands on 0 dB";
    EXPECT_NEAR(g["handles"][1][0].get<double>(), x_of(g, 2000), 1.0) << "peak";
    EXPECT_NEAR(g["handles"][1][1].get<double>(), y_of(g, 6), 1.0) << "peak";

    const std::string x_window = co_await window_harness::x_window("EQ - Intro music");
    for (const char* theme : {"light", "dark"}) {
        (void)co_await ask(window, std::string("document.body.classList.remove('light', 'dark');"
                                               "document.body.classList.add('") +
                                       theme + "'); return null");
        co_await two_frames(window);
        co_await legibility::expect_legible_in_every_size(window, "eq-window-" + std::string(theme));
        if (!x_window.empty()) {
            EXPECT_TRUE(co_await webview_shell::testing::screenshot(x_window, std::string("eq-window-") + theme + ".png",
                                                                    "TOLVANE_E2E_SCREENSHOTS"));
        }
    }

    if (!x_window.empty()) {
        // A real click on empty graph space at 500 Hz and +9 dB adds a third band there.
        const double cx = x_of(g, 500), cy = y_of(g, 9);
        if (const auto at = co_await window_point(window, x_window, cx, cy)) {
            (void)co_await run_program(pointer_to(x_window, at->first, at->second) + " && xdotool click 1");
        }
        EXPECT_TRUE(co_await webview_shell::testing::wait_until([&] { return stored_eq(store).band.size() == 3; }, 5s));
        if (stored_eq(store).band.size() == 3) {
            EXPECT_NEAR(stored_eq(store).band[2].freq, 500, 15);
            EXPECT_NEAR(stored_eq(store).band[2].gain, 9, 0.5);
        }
        // The new band is selected: the strip now shows its controls, so the drag reads the graph
        // where it is now laid out.
        co_await two_frames(window);
        const json edited = co_await ask_until(window, geometry_script, laid_out(3), 10s);
        EXPECT_TRUE(laid_out(3)(edited)) << edited.dump();
        // A real drag of the peak's handle to 1 kHz and -12 dB.
        const json& e = laid_out(3)(edited) ? edited : g;
        const double hx = e["handles"][1][0].get<double>(), hy = e["handles"][1][1].get<double>();
        const double tx = x_of(e, 1000), ty = y_of(e, -12);
        const auto from = co_await window_point(window, x_window, hx, hy);
        const auto to = co_await window_point(window, x_window, tx, ty);
        if (from && to) {
            (void)co_await run_program(pointer_to(x_window, from->first, from->second) + " && xdotool mousedown 1");
            for (int step = 1; step <= 5; ++step) {
                const double f = step / 5.0;
                (void)co_await run_program(pointer_to(x_window, from->first + (to->first - from->first) * f,
                                                      from->second + (to->second - from->second) * f));
                co_await runtime::sleep(30ms);
            }
            (void)co_await run_program("xdotool mouseup 1");
        }
        EXPECT_TRUE(co_await webview_shell::testing::wait_until(
            [&] { return std::abs(stored_eq(store).band[1].gain + 12) < 0.6; }, 5s))
            << "gain " << stored_eq(store).band[1].gain;
        EXPECT_NEAR(stored_eq(store).band[1].freq, 1000, 30);
        EXPECT_EQ(stored_eq(store).band.size(), 3u);
        co_await two_frames(window);
        (void)co_await webview_shell::testing::screenshot(x_window, "eq-window-edited.png", "TOLVANE_E2E_SCREENSHOTS");

        // With the dragged band's four-digit frequency in the strip, at the window's smallest size
        // and in every UI size, the layout holds and every number stays between its buttons.
        const std::string steppers_cut = webview_shell::testing::steppers_cut_script(".eq-strip");
        for (const std::string size : {"", "ui-small", "ui-tiny"}) {
            co_await ui_size(window, size);
            co_await two_frames(window);
            EXPECT_EQ(co_await ask_json(window, layout_script), json::array()) << "UI size '" << size << "'";
            EXPECT_EQ(co_await ask_json(window, steppers_cut), json::array()) << "UI size '" << size << "'";
        }
        co_await ui_size(window, "");

        // At the window's first size the strip keeps one line whichever controls the selected
        // band shows, and the frequency field shows the widest value it takes: five digits and a
        // decimal, read from the drawn field in its own font.
        const std::string strip_lines = R"js(
const items = [...document.querySelector('.eq-strip').children].map((c) => c.getBoundingClientRect());
const below = items.filter((r) => r.top >= items[0].bottom - 0.5);
return below.length === 0 ? [] : items.map((r) => `${Math.round(r.left)}+${Math.round(r.width)}@${Math.round(r.top)}`);
)js";
        struct StripCase {
            const char* what;
            engine::BandType type;
            engine::CutKind cut;
            std::uint8_t slope;
        };
        const auto shown_cues = store.peek().project.cues;
        for (const StripCase& c : {StripCase{"peak", engine::BandType::Peak, engine::CutKind::Butterworth, 12},
                                   StripCase{"low cut", engine::BandType::LowCut, engine::CutKind::LinkwitzRiley, 24},
                                   StripCase{"tilt", engine::BandType::Tilt, engine::CutKind::Butterworth, 18}}) {
            auto cues = store.peek().project.cues;
            engine::Band& band = cues[0].tracks[0].audio()->eq.band[1];
            band = engine::Band{c.type, 12345.6f, -23.5f, 9.9f, true, c.cut, c.slope};
            store.cues().write(std::move(cues));
            co_await two_frames(window);
            EXPECT_EQ(co_await ask_json(window, strip_lines), json::array()) << c.what << ": the strip's items, left+width@top";
            EXPECT_EQ(co_await ask_json(window, steppers_cut), json::array()) << c.what;
        }
        store.cues().write(shown_cues);
    }

    // The live spectrum: the track played through the playback manager sounds on the null sink,
    // and the mixer's tap fills both shapes behind the curve, loudest at the tone's 1 kHz (the
    // path's x runs 0..1000 over 20 Hz..20 kHz on a log axis, its y 0..1000 over 0..-90 dB). The
    // dragged band cuts about 9 dB there, so the post shape stands lower than the pre one.
    EXPECT_TRUE(playback::playback_manager().analysis_tap.has_value()) << "no tap installed";
    // A named scope, not a temporary inside the co_await: g++ 12 frees such a temporary's string twice.
    const playback::PlayScope scope;
    co_await playback::schedule_cue_playback(playback::playback_manager(), port.services(), scope, 0, 0.0,
                                             playback::PlayMode::Operator);
    EXPECT_TRUE(store.peek().live_playback.live_cues.contains("c1")) << "the cue did not start";
    const auto peaks_at_tone = [](const json& v) {
        if (!v.is_array() || v.size() != 2) return false;
        for (const auto& peak : v) {
            if (!peak.is_object() || peak["y"].get<double>() > 500) return false;
            const double hz = 20.0 * std::pow(1000.0, peak["x"].get<double>() / 1000.0);
            if (hz < 900 || hz > 1120) return false;
        }
        return v[0]["y"].get<double>() > v[1]["y"].get<double>() + 60;
    };
    const json peaks = co_await ask_until(
        window,
        "return ['eq-rta', 'eq-rta-pre'].map(id => {"
        "  const d = document.getElementById(id)?.getAttribute('d') || '';"
        "  let best = null;"
        "  for (const m of d.matchAll(/L(\\d+) (\\d+)/g)) {"
        "    const x = +m[1], y = +m[2];"
        "    if (x > 0 && x < 1000 && (!best || y < best.y)) best = {x, y};"
        "  }"
        "  return best; })",
        peaks_at_tone);
    const auto& mux = *playback::playback_manager().multiplexes.begin()->second;
    EXPECT_TRUE(peaks_at_tone(peaks)) << "post, pre: " << peaks.dump() << "; the sink's stream played "
                                      << mux.sample_clock->load() << " frames, error " << mux.stream_error->load();
    co_await two_frames(window);
    if (!x_window.empty()) {
        (void)co_await webview_shell::testing::screenshot(x_window, "eq-window-spectrum.png", "TOLVANE_E2E_SCREENSHOTS");
    }
    window.reset();
    webview_shell::testing::shut_down(shell);
}

TEST(EqWindow, LaysOutTheGraphAndARealClickAndDragEditTheStoredTrack) {
    g_timeout_add_seconds(
        150,
        [](gpointer) -> gboolean {
            ADD_FAILURE() << "timed out";
            std::_Exit(1);
        },
        nullptr);
    platform::testing::PulseNullSink sink(sink_name);
    ASSERT_TRUE(sink.loaded()) << "no private PulseAudio daemon (PULSE_CLIENTCONFIG)";
    const auto tone = std::filesystem::temp_directory_path() / ("tolvane-eq-tone-" + std::to_string(::getpid()) + ".wav");
    constexpr std::uint32_t frames = 48000 * 10;
    const std::string make = "ffmpeg -loglevel error -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=10 "
                             "-af 'pan=stereo|c0=c0|c1=c0' -y " + tone.string();
    ASSERT_EQ(std::system(make.c_str()), 0);

    tolvane::startup::register_shared_assets(webview_shell::embedded_assets());
    runtime::BlockingPool pool(4);
    runtime::UiExecutor executor;
    executor.set_blocking_pool(&pool);
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    engine::Output out;
    out.id = "o1";
    out.name = "Output 1";
    out.type = "WASAPI";
    out.device = sink_device;
    store.project().field(&engine::project::Project::outputs, state::project_outputs_step).write({out});
    store.cues().write({show_cue(tone, frames)});
    auto& manager = playback::playback_manager();
    manager.multiplexes[playback::device_key("WASAPI", sink_device)] = playback::create_audio_multiplex(
        playback::AudioEnvironment{platform::audio::system_audio_hosts()}, "WASAPI", sink_device, 256, 48000);
    ASSERT_TRUE(manager.multiplexes.begin()->second) << "the null sink did not open";
    state::ManagerPlayback port(store, manager);
    runtime::JoinHandle<void> driver;
    const int code = hidden_desk::run(executor, "tolvane-eq-window", std::pair{1280, 800}, [&](webview_shell::Shell& shell) {
        driver = executor.spawn(drive(shell, store, port));
    });
    manager.multiplexes.clear();
    std::filesystem::remove(tone);
    EXPECT_EQ(code, 0);
}

}  // namespace

}  // namespace eq_window_test
