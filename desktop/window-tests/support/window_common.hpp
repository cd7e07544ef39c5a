#pragma once
// What the window tests share whichever window they open (the desk's, through window_harness.hpp,
// or one component alone, through component_window.hpp): the short names they write, and a page
// shown in the light and the dark theme, checked legible in every interface size and photographed.
// `using namespace window_common;` in a test's own namespace. UI thread tasks of the test's
// executor.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "legibility.hpp"
#include "page_waits.hpp"
#include "runtime/task.hpp"
#include "webview_shell/testing/outside_programs.hpp"
#include "webview_shell/testing/page_queries.hpp"

// Declared here so that the aliases stand in a test that includes no engine header.
namespace tolvane::engine::state {}

namespace window_common {

namespace state = tolvane::engine::state;
namespace engine = tolvane::engine;
using json = nlohmann::json;
using page_waits::ask_json;
using page_waits::ask_until;
using webview_shell::testing::run_program;
using namespace std::chrono_literals;

// The page in the "light" or "dark" theme, painted.
inline runtime::Task<void> show_theme(webview_shell::DesktopHandle window, std::string theme) {
    (void)co_await webview_shell::testing::ask(window, "document.body.classList.remove('light', 'dark');"
                                                       "document.body.classList.add('" +
                                                           theme + "'); return null");
    co_await page_waits::two_frames(window);
}

// A screenshot of the X window as /tmp/`name` (and into the folder `keep_variable` names when it is
// set); none without a window.
inline runtime::Task<void> photograph(std::string x_window, std::string name,
                                      const char* keep_variable = "TOLVANE_E2E_SCREENSHOTS") {
    if (x_window.empty()) co_return;
    EXPECT_TRUE(co_await webview_shell::testing::screenshot(x_window, name, keep_variable))
        << "no screenshot /tmp/" << name;
}

// Resizes the X window (without a window manager it takes the size as asked) and waits for the
// page to take the new size.
inline runtime::Task<void> resize(webview_shell::DesktopHandle window, std::string x_window, int width, int height) {
    (void)co_await run_program("xdotool windowsize " + x_window + " " + std::to_string(width) + " " +
                               std::to_string(height));
    const json inner = co_await ask_until(window, "return [window.innerWidth, window.innerHeight]", [&](const json& v) {
        return v == json::array({width, height});
    });
    EXPECT_EQ(inner, json::array({width, height})) << "the page never took the size it was resized to";
    co_await page_waits::two_frames(window);
}

// The page in `theme`, checked legible in every interface size as `what` + the theme (the texts
// inside `whole` shown whole, legibility::expect_legible).
inline runtime::Task<void> show_theme_legible(webview_shell::DesktopHandle window, std::string theme, std::string what,
                                              std::string whole = "") {
    co_await show_theme(window, theme);
    co_await legibility::expect_legible_in_every_size(window, what + theme, whole);
}

// How photograph_themes names and checks what it photographs. Build it before the co_await: g++ 12
// destroys a braced temporary in a co_await's operand twice.
struct ThemePhotos {
    // The legibility findings are named `stem` + the theme, the screenshots /tmp/`stem`light.png and
    // /tmp/`stem`dark.png.
    std::string stem;
    // The variable naming a folder that keeps the screenshots too.
    const char* keep_variable = "TOLVANE_E2E_SCREENSHOTS";
    // The test's own checks of the page in each theme (given "light" or "dark"), once it is painted
    // and before it is checked legible; none when empty.
    std::function<runtime::Task<void>(std::string theme)> check = nullptr;
    // Texts that must show whole, without an ellipsis (legibility::expect_legible); none when empty.
    std::string whole = {};
};

// The page checked and photographed in the light then the dark theme.
inline runtime::Task<void> photograph_themes(webview_shell::DesktopHandle window, std::string x_window,
                                             ThemePhotos photos) {
    for (const char* theme : {"light", "dark"}) {
        co_await show_theme(window, theme);
        if (photos.check) {
            const std::string shown = theme;
            co_await photos.check(shown);
        }
        co_await legibility::expect_legible_in_every_size(window, photos.stem + theme, photos.whole);
        co_await photograph(x_window, photos.stem + theme + ".png", photos.keep_variable);
    }
}

// As above, named by `stem` and kept in $TOLVANE_E2E_SCREENSHOTS. (A pointer, not a string: a
// string would compete with ThemePhotos for a braced stem and variable.)
inline runtime::Task<void> photograph_themes(webview_shell::DesktopHandle window, std::string x_window,
                                             const char* stem) {
    ThemePhotos photos{.stem = stem};
    co_await photograph_themes(std::move(window), std::move(x_window), std::move(photos));
}

}  // namespace window_common
