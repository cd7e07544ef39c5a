// The clock readout's layout in a real WebKitGTK page under a private X display: the main style
// sheet's container-query rules lay five timecode sources out in three columns in a box at least
// 2.5 times as wide as tall and in one column in a tall box; inline in the main window they take
// three columns, or one in a container no wider than 700 px. An engine that dropped one of those
// declarations would quietly show one long column, which only a real page shows.
#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app_styles/app_styles.hpp"
#include "assets/assets.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/component.hpp"
#include "reactive/element.hpp"
#include "reactive/hooks.hpp"
#include "ui/components/clock/clock.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "support/component_window.hpp"
#include "support/page_waits.hpp"
#include "support/watchdog.hpp"
#include "webview_shell/testing/page_queries.hpp"

namespace clock_layout_window_test {

namespace {

namespace state = tolvane::engine::state;
using tolvane::ui::components::clock::clock_readout;
using webview_shell::testing::ask;

struct BoxesProps {
    state::AppStore* store = nullptr;
    bool operator==(const BoxesProps&) const = default;
};

constexpr std::pair<int, int> clock_window_sizes[] = {{500, 166}, {800, 600}, {1920, 1080}, {300, 700},
                                                      {1600, 120}, {200, 100}};

std::string window_box_id(int w, int h) { return "window-" + std::to_string(w) + "x" + std::to_string(h); }

// Each box as its window or the main window would hold the readout, with five sources.
reactive::Element boxes(const BoxesProps& props) {
    const auto box = [&](std::string id, std::string classes, std::string size) {
        return reactive::el("div")
            .attr("id", std::move(id))
            .cls(std::move(classes))
            .attr("style", "--tc-count: 5; " + size)
            .child(reactive::component(clock_readout, {props.store}));
    };
    // Inline clocks take the width of their parent.
    const auto inline_box = [&](std::string id, int width) {
        return reactive::el("div")
            .attr("style", "width: " + std::to_string(width) + "px")
            .child(box(std::move(id), "clock-window inline-clock overflow-hidden", ""));
    };
    // The clock window's root at sizes the window can take: its default, a common one, the
    // extremes of wide, tall and small.
    auto windows = reactive::el("div");
    for (const auto& [w, h] : clock_window_sizes) {
        windows.child(box(window_box_id(w, h), "clock-window overflow-hidden",
                          "width: " + std::to_string(w) + "px; height: " + std::to_string(h) + "px"));
    }
    return reactive::el("div")
        .child(windows)
        .child(box("wide", "clock-window overflow-hidden", "width: 1000px; height: 300px"))
        .child(box("tall", "clock-window overflow-hidden", "width: 300px; height: 700px"))
        .child(inline_box("inline-wide", 1000))
        .child(inline_box("inline-narrow", 600))
        .build();
}

// "columns x rows" of a box's entries, from their distinct left and top edges.
std::string grid_script(const std::string& id) {
    return "const e = Array.from(document.querySelectorAll('#" + id +
           " .clock-timecode')); if (e.length !== 5) return 'entries ' + e.length; "
           "const cols = new Set(e.map(x => Math.round(x.getBoundingClientRect().left))).size; "
           "const rows = new Set(e.map(x => Math.round(x.getBoundingClientRect().top))).size; "
           "return cols + ' x ' + rows";
}

runtime::Task<void> drive(webview_shell::Shell& shell) {
    auto context = shell.context(1);
    (void)co_await ask(context, "document.body.className = 'dark'; return null");
    // Wait for the five entries of the last box and the main sheet's rules.
    co_await page_waits::expect_answer(context,
                                       "return document.querySelectorAll('#inline-narrow .clock-timecode').length + "
                                       "' ' + (getComputedStyle(document.querySelector('#wide')).containerType === "
                                       "'size')",
                                       "5 true", "the readout or the main sheet never arrived");

    struct Case {
        const char* id;
        const char* grid;
    };
    for (const Case& c :
         {Case{"wide", "3 x 2"}, Case{"tall", "1 x 5"}, Case{"inline-wide", "3 x 2"}, Case{"inline-narrow", "1 x 5"}}) {
        EXPECT_EQ(co_await ask(context, grid_script(c.id)),
                  std::optional<std::string>("\"" + std::string(c.grid) + "\""))
            << c.id;
    }
    // The face fills its box: the smaller of 20% of the fit box's width and 80% of its height.
    const auto face = co_await ask(
        context,
        "const f = document.querySelector('#wide .clock-fit'); const t = f.querySelector('.text-auto-size'); "
        "const want = Math.min(0.2 * f.clientWidth, 0.8 * f.clientHeight); "
        "return Math.abs(parseFloat(getComputedStyle(t).fontSize) - want) < 1 && want > 20");
    EXPECT_EQ(face, std::optional<std::string>("true"));
    // In a tall window the height limits the timecodes: half the box's height over five rows.
    const auto tall_font = co_await ask(
        context,
        "return Math.round(parseFloat(getComputedStyle(document.querySelector('#tall .clock-timecodes')).fontSize))");
    EXPECT_EQ(tall_font, std::optional<std::string>("20")) << "min(300 / 15, 350 / 5)";
    // The face's rendered box (as wide as its text, as tall as its line) lies inside its
    // window's, in both themes and every UI size.
    for (const char* theme : {"light", "dark", "light ui-small", "dark ui-small", "light ui-tiny", "dark ui-tiny"}) {
        (void)co_await ask(context, "document.body.className = '" + std::string(theme) + "'; return null");
        for (const auto& [w, h] : clock_window_sizes) {
            const std::string id = window_box_id(w, h);
            const auto cut = co_await ask(
                context, "const b = document.getElementById('" + id +
                             "').getBoundingClientRect(); const t = document.querySelector('#" + id +
                             " .clock-fit .text-auto-size'); const f = t.getBoundingClientRect(); "
                             "const inside = f.left >= b.left - 0.5 && f.right <= b.right + 0.5 && "
                             "f.top >= b.top - 0.5 && f.bottom <= b.bottom + 0.5 && f.width > 0; "
                             "return inside ? 'fits' : `text ${f.left - b.left}..${f.right - b.left} x ` + "
                             "`${f.top - b.top}..${f.bottom - b.top} in ${b.width} x ${b.height}`");
            EXPECT_EQ(cut, std::optional<std::string>("\"fits\"")) << id << " (" << theme << ")";
        }
    }
    webview_shell::testing::shut_down(shell);
}

TEST(ClockLayout, FiveSourcesTakeTheColumnsTheirContainerAllowsAndTheFaceFitsItsWindow) {
    watchdog::start(150);

    state::AppStore store(state::GlobalStore{}, state::Services{});
    store.project().update([](tolvane::engine::project::Project& p) {
        for (int i = 1; i <= 5; ++i)
            p.timecodes.push_back({.id = "tc" + std::to_string(i), .name = "TC " + std::to_string(i)});
    });

    runtime::UiExecutor executor;
    component_window::run(executor, reactive::component(boxes, BoxesProps{&store}),
                          {"Tolvane clock layout", "clock-layout", std::pair{1100, 800}},
                          [&](webview_shell::Shell& shell) { return drive(shell); });
}

}  // namespace

}  // namespace clock_layout_window_test
