#pragma once
// For window tests (a real WebKitGTK page under xvfb): asking the page for a value and waiting,
// on the window's UI executor, for what the test checks. Header only and used by tests only.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/executor.hpp"
#include "runtime/task.hpp"
#include "runtime/time.hpp"
#include "webview_shell/app.hpp"
#include "webview_shell/desktop_context.hpp"
#include "webview_shell/host.hpp"
#include "webview_shell/testing/layout_scripts.hpp"

namespace webview_shell::testing {

// Asks the shell's loop to end, as a test's driver does when it is done (or cannot go on).
inline void shut_down(Shell& shell) { (void)shell.shared()->host->post(ShellLoopEvent{ShellLoopEvent::Shutdown{}}); }

// A page value as JSON text, or none when the page does not answer within `limit`.
inline runtime::Task<std::optional<std::string>> ask(DesktopHandle context, std::string script,
                                                     std::chrono::seconds limit = std::chrono::seconds(10)) {
    auto query = context->eval(script);
    const auto started = std::chrono::steady_clock::now();
    auto join = runtime::UiExecutor::current().spawn(query->join());
    while (!join.is_finished()) {
        if (std::chrono::steady_clock::now() - started > limit) co_return std::nullopt;
        co_await runtime::sleep(std::chrono::milliseconds(20));
    }
    auto result = co_await join;
    if (!result || !*result) co_return std::nullopt;
    co_return **result;
}

// True once `pred` holds; false when `limit` passes first.
template <class Pred>
runtime::Task<bool> wait_until(Pred pred, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto started = std::chrono::steady_clock::now();
    while (!pred()) {
        if (std::chrono::steady_clock::now() - started > limit) co_return false;
        co_await runtime::sleep(std::chrono::milliseconds(20));
    }
    co_return true;
}

// A page script: whether the rectangle of the first element matching `selector` is visible and
// inside the window ("inside"; else "missing", "empty" or "outside" with the numbers).
inline std::string inside_window_script(std::string_view selector) {
    return "const e = document.querySelector('" + std::string(selector) +
           "'); if (!e) return 'missing'; const r = e.getBoundingClientRect(); "
           "if (r.width <= 0 || r.height <= 0) return 'empty'; "
           "return r.left >= 0 && r.top >= 0 && r.right <= window.innerWidth && r.bottom <= window.innerHeight "
           "? 'inside' : 'outside ' + [r.left, r.top, r.right, r.bottom, window.innerWidth, window.innerHeight].join(',');";
}

}  // namespace webview_shell::testing
