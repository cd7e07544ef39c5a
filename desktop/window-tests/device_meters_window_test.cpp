// The top bar's output-volume popup in a real WebKitGTK page under a private X display: opened by
// its button, it shows two metered devices with their channel bars, a lit clip lamp, the faders of
// the outputs on each device and a "Not connected" group. The meter style sheet's sizes and the
// theme colours are read back from the page in both themes (a rule the engine dropped would only
// show here), and a screenshot of each theme is kept for a look. Then two devices clip through the
// level meters' own ballistics, and one click on one lamp in the page clears the lamps of both.
#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app_styles/app_styles.hpp"
#include "assets/assets.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "ui/components/top_bar/top_bar.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/outside_programs.hpp"
#include "support/component_window.hpp"
#include "support/page_waits.hpp"
#include "support/watchdog.hpp"

namespace device_meters_window_test {

namespace {

using namespace window_common;
namespace tb = tolvane::ui::components::top_bar;

// Used twice: run gives the window this title, and drive looks the X window up by it, so both must
// take it from here.
constexpr const char* window_title = "Tolvane device meters";

// The store is a bare pointer to a local of the test, which therefore has to outlive the page; the
// openers are shared.
struct BarProps {
    state::AppStore* store = nullptr;
    std::shared_ptr<const tb::TopBarOpeners> openers;
    // Compares the two pointers, not what they point to, so a change inside the store leaves the
    // props equal and has to reach the page through the store's own fields.
    bool operator==(const BarProps&) const = default;
};
reactive::Element bar(const BarProps& p) {
    return component_window::in_main_window(reactive::component(tb::top_bar, tb::TopBarProps{p.store, p.openers}));
}

// Builds the state that check_theme's expected values are worked out from, so a change to a name,
// volume or meter here needs the matching line changed there.
state::GlobalStore show() {
    state::GlobalStore g;
    const auto output = [](std::string id, std::string name, std::string device, double volume) {
        engine::Output o;
        o.id = std::move(id);
        o.name = std::move(name);
        o.device = std::move(device);
        o.volume = volume;
        return o;
    };
    // Two outputs share the desk and one is on the foyer device. The fourth names a device that
    // has no meter view below, which puts it under "Not connected".
    g.project.outputs = {output("o1", "Main L/R", "wasapi:desk", 1.0), output("o2", "Monitors", "wasapi:desk", 0.25),
                         output("o3", "Foyer", "wasapi:foyer", 0.5), output("o4", "Stage left", "asio:gone", 0.0)};
    // Only "Monitors" gets a band, so exactly one EQ button should show as toggled.
    g.project.outputs[1].eq.band.resize(1);  // enabled, with one enabled band: toggled
    // Keyed by the output's id, not by its device.
    g.device_status.outputs["o4"].unavailable = true;
    using engine::playback::ChannelMeter;
    // The order here is the order of the blocks in the popup. The script measures the first bar it
    // finds, so the 0.5 level and 0.75 peak of the desk's first channel are the ones checked. The
    // desk's second channel supplies the lit lamp beside the first one's dark lamp.
    g.meter_views = {
        {"wasapi:desk", "Desk speakers (a long device name that the heading cuts with an ellipsis)",
         {ChannelMeter{0.5f, 0.75f, false, -12.34f}, ChannelMeter{1.0f, 1.0f, true, 1.5f}}},
        {"wasapi:foyer", "Foyer", {ChannelMeter{0.0f, 0.0f, false, -60.0f}}},
    };
    return g;
}

// Everything the style sheet decides, read from the open popup.
constexpr const char* layout_script = R"(
const q = (s) => document.querySelector(s);
const all = (s) => [...document.querySelectorAll(s)];
const rect = (e) => e.getBoundingClientRect();
const root = q('.output-meters');
if (!root) return null;
const blocks = all('.output-meters > .meter-device');
const track = q('.meter-track');
const cover = q('.meter-cover');
const peak = q('.meter-peak');
const lamps = all('.meter-clip');
const heading = q('.meter-device .label.fill');
const db = q('.meter-db');
const labelled = q('.slider-labeled');
const icon = q('.slider-warning-icon');
return {
  root_width: Math.round(rect(root).width), overflow_y: getComputedStyle(root).overflowY,
  blocks: blocks.map(b => b.children[0].textContent.trim().slice(0, 14)),
  separators: blocks.map(b => getComputedStyle(b).borderTopWidth),
  faders: all('.slider-labeled .slider-overlay-label:not(.db)').map(e => e.textContent),
  db_texts: all('.slider-overlay-label.db').map(e => e.textContent),
  track_height: rect(track).height, track_gradient: getComputedStyle(track).backgroundImage.startsWith('linear-gradient'),
  cover_share: Math.round(100 * rect(cover).width / rect(track).width),
  cover_right: Math.round(rect(track).right - rect(cover).right),
  peak_from_right: Math.round(100 * (rect(track).right - rect(peak).right) / rect(track).width),
  peak_width: rect(peak).width,
  lamp: [rect(lamps[0]).width, rect(lamps[0]).height], lamp_cursor: getComputedStyle(lamps[0]).cursor,
  lamp_dark: getComputedStyle(lamps[0]).backgroundColor, lamp_lit: getComputedStyle(lamps[1]).backgroundColor,
  heading_cut: getComputedStyle(heading).textOverflow + ' ' + (heading.scrollWidth > heading.clientWidth),
  heading_inside: rect(heading).right <= rect(root).right + 0.5,
  db_align: getComputedStyle(db).textAlign, db_digits: getComputedStyle(db).fontVariantNumeric,
  readouts: all('.meter-db').map(e => e.textContent),
  labelled_width: Math.round(rect(labelled).width),
  icon: icon ? [rect(icon).width, rect(icon).height, rect(icon).left - rect(icon.parentElement).left > 0] : null,
  overlay_pointer: getComputedStyle(q('.slider-overlay-label')).pointerEvents,
  eq_toggled: all('.output-meters button').map(b => b.classList.contains('toggled')),
  meters_button: !!q('.output-meters button[title="Show meters window"]'),
};
)";

// Reads all the measurements in one script call and compares them afterwards, so they all describe
// the same moment. It runs once per theme against the same store contents; only the lamp colours
// differ between the two.
runtime::Task<void> check_theme(webview_shell::DesktopHandle context, std::string theme) {
    const json l = co_await ask_json(context, layout_script);
    // The script returns null when the popup is absent. ADD_FAILURE with co_return stands in for
    // an ASSERT macro, whose plain return is not allowed in a coroutine.
    if (!l.is_object()) {
        ADD_FAILURE() << theme << ": no popup";
        co_return;
    }
    const bool dark = theme == "dark";
    EXPECT_EQ(l["root_width"], 480);
    EXPECT_EQ(l["overflow_y"], "auto");
    // The script trims the text first and then keeps 14 characters, which is why the first name
    // ends in the space after "speakers".
    EXPECT_EQ(l["blocks"], json({"Desk speakers ", "Foyer", "Not connected"}));
    EXPECT_EQ(l["separators"], json({"0px", "1px", "1px"})) << "a line above every block but the first";
    EXPECT_EQ(l["faders"], json({"Main L/R", "Monitors", "Foyer", "Stage left"}));
    // Volumes are linear gains: 20 * log10(0.25) is about -12.04 and shows as -12 dB, 0.5 gives -6
    // dB. A volume of 0 has no finite value and reads as the -60 dB floor.
    EXPECT_EQ(l["db_texts"], json({"0 dB", "-12 dB", "-6 dB", "-60 dB"}));
    EXPECT_EQ(l["track_height"], 6);
    EXPECT_EQ(l["track_gradient"], true);
    // The cover hides the unlit part of the gradient, so its share is 1 minus the level.
    EXPECT_EQ(l["cover_share"], 50) << "level 0.5 covers half the bar";
    EXPECT_EQ(l["cover_right"], 0) << "from the right end";
    // A peak of 0.75 leaves 25 percent of the track to the right of the mark's right edge.
    EXPECT_EQ(l["peak_from_right"], 25);
    EXPECT_EQ(l["peak_width"], 2);
    EXPECT_EQ(l["lamp"], json({10, 6}));
    EXPECT_EQ(l["lamp_cursor"], "pointer");
    EXPECT_EQ(l["lamp_dark"], dark ? "rgb(58, 58, 58)" : "rgb(226, 226, 226)");
    EXPECT_EQ(l["lamp_lit"], dark ? "rgb(196, 68, 63)" : "rgb(209, 36, 47)");
    // Joins the style with whether the text is really wider than its box; the style alone would
    // also pass with a name short enough to fit.
    EXPECT_EQ(l["heading_cut"], "ellipsis true");
    EXPECT_EQ(l["heading_inside"], true);
    EXPECT_EQ(l["db_align"], "right");
    EXPECT_EQ(l["db_digits"], "tabular-nums");
    // One decimal, with a plus sign above zero: -12.34 becomes -12.3 and 1.5 becomes +1.5. The -60
    // floor is written as U+2212 and the infinity sign, while the ordinary negative value has an
    // ASCII hyphen.
    EXPECT_EQ(l["readouts"], json({"-12.3", "+1.5", "\u2212\u221e"}));
    EXPECT_EQ(l["icon"], json({16, 16, true})) << "16 px, inside the slider's left edge";
    // Without this the label would catch presses meant for the slider under it.
    EXPECT_EQ(l["overlay_pointer"], "none");
    // Document order: the meters button, then Main L/R, Monitors, Foyer and Stage left, so the
    // third is the output with the band.
    EXPECT_EQ(l["eq_toggled"], json({false, false, true, false, false})) << "the meters button, then the faders' EQ";
    EXPECT_EQ(l["meters_button"], true);
}

// Publishes one tick of the meters' ballistics into the store, as the level meters do.
void publish(state::AppStore& store, engine::playback::MeterBallistics& ballistics,
             const std::vector<engine::playback::DevicePeaks>& peaks, bool clip_reset) {
    std::vector<engine::playback::ClipEvent> clips;
    // The names are in the same order as the peaks that the callers pass: desk, then foyer.
    auto views = ballistics.tick(peaks, {"Desk speakers", "Foyer"}, std::chrono::steady_clock::now(), clip_reset, clips);
    // Replaces the whole list, so after the first call the fixed meters from show() are gone.
    store.field(&state::GlobalStore::meter_views, state::StoreField::meter_views)
        .update([&](std::vector<engine::playback::MeterView>& list) { list = std::move(views); });
}

runtime::Task<void> one_click_clears_every_lamp(webview_shell::Shell& shell, state::AppStore& store) {
    auto context = shell.context(1);
    // A reference to state shared with the page's click handler, not a copy; the click can only be
    // seen through it.
    auto& controls = engine::playback::meter_controls();
    // Clears any earlier request, so a true value later can only come from this click.
    controls.clip_reset = false;
    engine::playback::MeterBallistics ballistics;
    ballistics.start(std::chrono::steady_clock::now());
    // Peaks of 1.2 and 1.5 are over full scale and 0.5 is not, which gives one lit lamp on each
    // device. The state from show() had a single lit lamp, so a count of 2 also proves that this
    // tick reached the page.
    publish(store, ballistics, {{"wasapi:desk", {0.5f, 1.2f}}, {"wasapi:foyer", {1.5f}}}, false);
    const char* lit = "return document.querySelectorAll('.meter-clip.lit').length";
    EXPECT_EQ(co_await ask_until(context, lit, [](const json& v) { return v == 2; }), 2) << "both devices clipped";

    EXPECT_EQ(co_await ask_json(context, "document.querySelector('.meter-clip.lit').click(); return null"), nullptr);
    // The request may arrive after the script has returned, so this waits up to 100 times 20 ms,
    // about two seconds. Sleeping with co_await leaves the executor free to handle the click
    // meanwhile.
    for (int tries = 0; tries < 100 && !controls.clip_reset; ++tries) co_await runtime::sleep(20ms);
    // Takes the request and clears it in one step, so it is used for one tick only.
    const bool asked = controls.clip_reset.exchange(false);
    EXPECT_TRUE(asked) << "the click never asked the meters for a reset";
    // The meters' next tick, with what the click asked for; the signal is quiet now.
    publish(store, ballistics, {{"wasapi:desk", {0.1f, 0.1f}}, {"wasapi:foyer", {0.1f}}}, asked);
    // Only the first lit lamp was clicked, so a count of 0 shows that the other device's lamp was
    // cleared as well.
    EXPECT_EQ(co_await ask_until(context, lit, [](const json& v) { return v == 0; }), 0) << "a lamp stayed lit";
}

runtime::Task<void> drive(webview_shell::Shell& shell, state::AppStore& store) {
    auto context = shell.context(1);
    (void)co_await ask_json(context, "document.body.className = 'light'; return null");
    // Polled until a meter channel exists. It clicks only while the popup is absent, because
    // another click on the button could close it again.
    const json opened = co_await ask_until(
        context,
        "const b = document.querySelector('button[title=\"Output volume\"]'); if (!b) return false; "
        "if (!document.querySelector('.output-meters')) b.click(); return !!document.querySelector('.meter-channel')",
        [](const json& v) { return v == true; });
    EXPECT_EQ(opened, true) << "the popup never showed the meters";
    const std::string window = co_await component_window::x_window(window_title);
    EXPECT_FALSE(window.empty()) << "no window on the display";
    // The expectations above don't stop the coroutine, so this keeps the later steps from running
    // without a popup or a window.
    if (opened == true && !window.empty()) {
        // The pointer away from the popup, so nothing shows a hover.
        (void)co_await run_program(webview_shell::testing::pointer_to(window, 5, 780));
        // The lambda is not a coroutine itself: it hands its captured context on to check_theme,
        // which takes its arguments by value and keeps them in its own frame.
        ThemePhotos photos{.stem = "device-meters-",
                           .keep_variable = "TOLVANE_METERS_SCREENSHOTS",
                           .check = [context](std::string theme) { return check_theme(context, theme); }};
        // Has to come before the clip test, since check_theme expects the meters from show() and
        // publish overwrites them.
        co_await photograph_themes(context, window, std::move(photos));
        co_await one_click_clears_every_lamp(shell, store);
    }
    // Outside the condition, so the shell is also shut down when the popup or window never
    // appeared.
    webview_shell::testing::shut_down(shell);
}

TEST(DeviceMetersWindow, ThePopupLaysOutMetersAndFadersInBothThemes) {
    // Started first, so that a hang during the set-up is covered too.
    watchdog::start(170);

    // Declared ahead of the run because the page and drive both use it by address.
    state::AppStore store(show(), state::Services{});
    runtime::UiExecutor executor;
    const auto openers = std::make_shared<const tb::TopBarOpeners>();
    component_window::run(executor, reactive::component(bar, BarProps{&store, openers}),
                          {window_title, "device-meters", std::pair{1200, 800}},
                          [&](webview_shell::Shell& shell) { return drive(shell, store); });
}

}  // namespace

}  // namespace device_meters_window_test
