// The Clock, Cue Text and Meters windows on a private X display, each opened by its opener over a
// small show: their titles and first sizes; the clock's face filling its box and shrinking when
// the window loses height; the cue text fitted to the window and growing past the main window's
// 72 px cap when the window grows; the meters in one column. Each photographed in both themes
// (/tmp/{clock,cue-text,meters}-window-{light,dark}.png, and into $TOLVANE_E2E_SCREENSHOTS when
// set). Window sizes change with xdotool: without a window manager the X window takes them as asked.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/timecode/clock.hpp"
#include "engine/timecode/store_ports.hpp"
#include "support/page_waits.hpp"
#include "support/small_show.hpp"
#include "support/watchdog.hpp"
#include "support/window_harness.hpp"
#include "ui/windows/clock/clock_window.hpp"
#include "ui/windows/cue_text_viewer/cue_text_viewer_window.hpp"
#include "ui/windows/meters/meters_window.hpp"

namespace display_windows_window_test {

namespace {

using namespace window_harness;
namespace main_window = tolvane::ui::windows::main;

// Fills the store with everything the three windows show. It runs before any window opens, so each
// one finds its data at its first render.
void load_show(state::AppStore& store) {
    store.project().update([](engine::project::Project& p) {
        // The two blocks have no text between them, so the page's textContent runs them together
        // as "Act 1Stand by sound", which is what drive expects.
        p.cues = small_show::preshow_and_blackout(
            "<div>Blackout, then <b>Act 1</b></div><div><span style=\"color: var(--cue-rich-color-red)\">"
            "Stand by sound</span></div>");
        // Three sources, because clock_script returns null for any other number and drive expects
        // a --tc-count of 3. One long name puts the layout under strain.
        p.timecodes = {engine::TimecodeSource{.id = "t-ltc", .name = "LTC to FOH"},
                       engine::TimecodeSource{.id = "t-mtc", .name = "MTC from band laptop (Ableton set, 30 fps)", .kind = engine::TimecodeKind::Input},
                       engine::TimecodeSource{.id = "t-show", .name = "Show clock"}};
        // The meters window is expected to have no inputs; with an output on a metered device in
        // the show, that check means something.
        engine::Output o;
        o.id = "o-main";
        o.name = "Main L/R (front of house, delay line 2)";
        o.device = "wasapi:desk";
        o.volume = 1.0;
        p.outputs = {o};
    });
    // Must follow the project update: it reads the timecodes back from the store.
    engine::timecode::sync_timecode_registries(store.peek().project.timecodes);
    // Zero-based, so this selects the second cue, whose text the cue text window is expected to
    // show.
    store.selected_index().write(1);
    using engine::playback::ChannelMeter;
    // Two devices, the number the meters script waits for before it measures.
    store.field(&state::GlobalStore::meter_views, state::StoreField::meter_views)
        .write({{"wasapi:desk", "Desk speakers - Scarlett 18i20 USB outputs 1-2", {ChannelMeter{0.62f, 0.8f, false, -9.5f}, ChannelMeter{0.55f, 0.7f, false, -11.2f}}},
                {"wasapi:foyer", "Foyer", {ChannelMeter{0.2f, 0.3f, false, -38.0f}}}});
}

// Strings are taken by value so that the coroutine's frame owns them across its suspensions.
// "clock" with the light theme gives clock-window-light.png. The dark theme comes last and stays
// on for the measurements that follow.
runtime::Task<void> photograph_both(webview_shell::DesktopHandle window, std::string x_window, std::string name) {
    for (const char* theme : {"light", "dark"}) {
        co_await window_harness::show_theme_legible(window, theme, name + "-window-");
        co_await window_harness::photograph(x_window, name + "-window-" + theme + ".png");
    }
}

// Returns null until the face and exactly three timecodes are present, so a caller can poll for an
// object. The wanted size is the smaller of a fifth of the box's width and four fifths of its
// height: a 1000 by 600 box wants 200 px, held by its width, and a 1000 by 150 box wants 120 px,
// held by its height.
constexpr const char* clock_script = R"js(
const fit = document.querySelector('.clock-window .clock-fit');
const face = fit && fit.querySelector('.text-auto-size');
const codes = document.querySelectorAll('.clock-window .clock-timecode');
if (!face || codes.length !== 3) return null;
return {inner: [window.innerWidth, window.innerHeight], face: parseFloat(getComputedStyle(face).fontSize),
        want: Math.min(0.2 * fit.clientWidth, 0.8 * fit.clientHeight), text: face.textContent,
        count: getComputedStyle(document.querySelector('.clock-window')).getPropertyValue('--tc-count').trim()};
)js";

// The fitted size once the view has shown its text at it.
constexpr const char* cue_text_script = R"js(
const wrap = document.querySelector('.cue-text-fill .cue-text-content.cue-text-ready');
const body = wrap && wrap.querySelector('.cue-text-body');
if (!body) return null;
return {inner: [window.innerWidth, window.innerHeight], font: parseFloat(body.style.fontSize),
        text: body.textContent, fits: body.scrollHeight <= wrap.clientHeight + 1 && body.scrollWidth <= wrap.clientWidth + 1};
)js";

// Takes the windows one after another, each in the same order: open, wait for it, measure at the
// first size, photograph, then resize where size matters. A window that doesn't appear skips only
// its own block.
runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    const auto desk = co_await window_harness::desk(shell);

    // The clock: the face fills its box, and a lower window makes it smaller.
    co_await main_window::open_menu_window(main_window::SecondaryWindow::clock, &store, desk.windows,
                                           tolvane::ui::windows::clock::clock_window);
    if (auto window = co_await shown(shell, store.peek().clock_window.lock(), 30s)) {
        const json first = co_await ask_until(window, clock_script, [](const json& v) { return v.is_object(); });
        EXPECT_EQ(first["inner"], json::parse("[500, 166]")) << first.dump();
        EXPECT_EQ(first["count"], "3");
        // Compares with the size computed from the live box, so the check holds whatever room the
        // timecodes leave.
        EXPECT_NEAR(first["face"].get<double>(), first["want"].get<double>(), 1.0) << first.dump();
        const std::string x_window = co_await window_harness::x_window("Clock");
        co_await photograph_both(window, x_window, "clock");
        if (!x_window.empty()) {
            // Both sizes are 1000 wide, so any difference in the face comes from the height alone.
            co_await resize(window, x_window, 1000, 600);
            const json tall = co_await ask_json(window, clock_script);
            co_await resize(window, x_window, 1000, 200);
            const json low = co_await ask_json(window, clock_script);
            // The margin of 10 px keeps rounding from passing as shrinking.
            EXPECT_LT(low["face"].get<double>(), tall["face"].get<double>() - 10) << tall.dump() << " " << low.dump();
            EXPECT_NEAR(low["face"].get<double>(), low["want"].get<double>(), 1.0) << low.dump();
        }
        window.reset();
    }

    // The cue text: fitted to the window, and larger in a larger window, past the usual 72 px cap.
    co_await main_window::open_menu_window(main_window::SecondaryWindow::cue_text, &store, desk.windows,
                                           tolvane::ui::windows::cue_text_viewer::cue_text_viewer_window);
    if (auto window = co_await shown(shell, store.peek().cue_text_window.lock(), 30s)) {
        // The script matches only content marked cue-text-ready, so the font is read after the
        // fitting has finished.
        const json small = co_await ask_until(window, cue_text_script, [](const json& v) { return v.is_object(); });
        EXPECT_EQ(small["inner"], json::parse("[500, 166]")) << small.dump();
        EXPECT_EQ(small["text"], "Blackout, then Act 1Stand by sound");
        // Fitting is judged in both directions, with one pixel of slack for rounding.
        EXPECT_EQ(small["fits"], true) << small.dump();
        const std::string x_window = co_await window_harness::x_window("Cue Text");
        co_await photograph_both(window, x_window, "cue-text");
        // The wait below reads the small window's font size, so it needs a real measurement to
        // compare with.
        if (!x_window.empty() && small.is_object()) {
            co_await resize(window, x_window, 1400, 700);
            // Waits for the new window size and a larger font together, since the page can report
            // the new size while the text still has its old fit. The object test comes first, so a
            // null answer is never indexed.
            const json large = co_await ask_until(window, cue_text_script, [&](const json& v) {
                return v.is_object() && v["inner"] == json::parse("[1400, 700]") &&
                       v["font"].get<double>() > small["font"].get<double>();
            });
            EXPECT_TRUE(large.is_object()) << "the text never grew";
            if (large.is_object()) {
                EXPECT_GT(large["font"].get<double>(), 72.0) << large.dump();
                EXPECT_EQ(large["fits"], true) << large.dump();
            }
        }
        window.reset();
    }

    // The meters: one column of devices at their natural width.
    co_await tolvane::ui::windows::meters::open_meters_window(&store, desk.windows);
    if (auto window = co_await shown(shell, store.peek().meters_window.lock(), 30s)) {
        const json m = co_await ask_until(window,
                                          "const d = document.querySelectorAll('.meters-window .meter-device'); "
                                          "return d.length === 2 ? [window.innerWidth, window.innerHeight, "
                                          "d[0].getBoundingClientRect().left, d[1].getBoundingClientRect().left, "
                                          "document.querySelectorAll('.meters-window input').length] : null",
                                          [](const json& v) { return v.is_array(); });
        // In order: inner width and height, the left edges of both devices, the number of inputs.
        // Equal left edges of 10 mean the devices are stacked; side by side, the second would
        // start further right.
        EXPECT_EQ(m, json::parse("[520, 320, 10, 10, 0]")) << "size, one column with the standard padding, no faders";
        const std::string x_window = co_await window_harness::x_window("Meters");
        co_await photograph_both(window, x_window, "meters");
        window.reset();
    }
    // Reached whether or not each window appeared, as no expectation above leaves the coroutine.
    window_harness::stop(shell);
}

TEST(DisplayWindows, ClockCueTextAndMetersFillTheirWindowsAndFollowTheirSize) {
    watchdog::start(150);
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    // This local owns the clocks and the store's services get only a bare pointer, so it must stay
    // alive until the run has returned.
    const auto clocks = engine::timecode::registry_timecode_clocks();
    store.services().timecode = clocks.get();
    load_show(store);
    // The result covers the run itself; failed expectations inside drive are recorded separately
    // by GoogleTest.
    EXPECT_EQ(window_harness::run(store, "tolvane-display-windows", {1280, 800}, drive), 0);
}

}  // namespace

}  // namespace display_windows_window_test
