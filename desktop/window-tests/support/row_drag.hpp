#pragma once
// A real drag of a list row's handle, as an operator's mouse makes it: the pointer pressed on the
// middle of a row's drag handle and moved in six steps onto the middle of another row, then
// released (xdotool, XTEST). The places come from a layout the page reported: `handles` and
// `rows` as [left, top, width, height] client rectangles. The page's client area is the bottom
// of the X window, so its top is the window's height less the page's inner height.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "page_waits.hpp"
#include "runtime/task.hpp"
#include "runtime/time.hpp"
#include "webview_shell/testing/outside_programs.hpp"

namespace row_drag {

inline runtime::Task<void> drag_handle(webview_shell::DesktopHandle window, std::string x_window,
                                       nlohmann::json layout, std::size_t from_row, std::size_t to_row) {
    using webview_shell::testing::pointer_to;
    using webview_shell::testing::run_program;
    const nlohmann::json inner_height = co_await page_waits::ask_json(window, "return window.innerHeight");
    const std::string geometry = co_await run_program("xdotool getwindowgeometry --shell " + x_window);
    int height = 0;
    if (const auto at = geometry.find("HEIGHT="); at != std::string::npos)
        (void)std::sscanf(geometry.c_str() + at, "HEIGHT=%d", &height);
    const double top = height - inner_height.get<double>();
    const auto& h = layout["handles"][from_row];
    const double x = h[0].get<double>() + h[2].get<double>() / 2;
    const double from = h[1].get<double>() + h[3].get<double>() / 2;
    const double to = layout["rows"][to_row][1].get<double>() + layout["rows"][to_row][3].get<double>() / 2;
    (void)co_await run_program(pointer_to(x_window, x, from + top) + " && xdotool mousedown 1");
    for (int step = 1; step <= 6; ++step) {
        (void)co_await run_program(pointer_to(x_window, x, from + (to - from) * step / 6.0 + top));
        co_await runtime::sleep(std::chrono::milliseconds(40));
    }
    (void)co_await run_program("xdotool mouseup 1");
}

}  // namespace row_drag
