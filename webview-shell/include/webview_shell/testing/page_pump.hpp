#pragma once
// For page benchmarks (a real WebKitGTK page under xvfb): waits that pump the GLib main loop by
// hand, from an idle callback of that loop, until one window's page has done something. Pumping
// instead of awaiting keeps a sample free of a timer's polling step. UI thread only; header only
// and used by benchmarks only.
#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/executor.hpp"
#include "runtime/task.hpp"
#include "webview_shell/app.hpp"
#include "webview_shell/host.hpp"

namespace webview_shell::testing {

// Pumps the loop until `window` has rendered everything that changed and its page acknowledged the
// last batch; false when `deadline` passes first.
inline bool pump_until_applied(Shell& shell, WindowId window, std::chrono::steady_clock::time_point deadline) {
    // Wakes the loop when the acknowledgement arrives on the sender thread.
    struct LoopWake final : runtime::WakeTarget {
        void wake(std::uint64_t) override { g_main_context_wakeup(nullptr); }
    };
    static const runtime::Waker wake(std::make_shared<LoopWake>(), 0);
    while (true) {
        auto* dom = shell.dom(window);
        auto* edits = shell.edits(window);
        if (dom && edits && !dom->has_dirty() && edits->applied(wake)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, TRUE);
    }
}

// Runs a page script in `window`, pumping the loop until it answers: its result as JSON text, none
// when it failed or did not answer within `limit`.
inline std::optional<std::string> pump_ask(Shell& shell, runtime::UiExecutor& executor, WindowId window,
                                           const std::string& script,
                                           std::chrono::steady_clock::duration limit = std::chrono::seconds(10)) {
    auto context = shell.context(window);
    if (!context) return std::nullopt;
    std::optional<std::string> answer;
    auto join = executor.spawn(
        [](std::shared_ptr<reactive::Evaluator> evaluation, std::optional<std::string>* out) -> runtime::Task<void> {
            auto result = co_await evaluation->join();
            if (result) *out = std::move(*result);
        }(context->eval(script), &answer));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!join.is_finished()) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        g_main_context_iteration(nullptr, TRUE);
    }
    return answer;
}

// Pumps the loop until the page has painted a frame after what it applied: a task queued behind
// the frame that follows a requestAnimationFrame runs after that paint.
inline bool pump_until_painted(Shell& shell, runtime::UiExecutor& executor, WindowId window) {
    return pump_ask(shell, executor, window,
                    "await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))); return true;")
        .has_value();
}

// Pumps the loop until `window` has its first render on its page (rendered and acknowledged).
inline bool pump_until_first_render(Shell& shell, WindowId window, std::chrono::steady_clock::time_point deadline) {
    while (!shell.dom(window) || !shell.dom(window)->root()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return pump_until_applied(shell, window, deadline);
}

// Pumps the loop until the page's number of `selector` elements is above one and the same across
// two painted frames, every batch acknowledged: a list that measures itself has settled.
inline bool pump_until_count_settled(Shell& shell, runtime::UiExecutor& executor, WindowId window,
                                     const std::string& selector, std::chrono::steady_clock::time_point deadline) {
    std::optional<std::string> last;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!pump_until_applied(shell, window, deadline) || !pump_until_painted(shell, executor, window)) return false;
        auto count = pump_ask(shell, executor, window, "return document.querySelectorAll('" + selector + "').length;");
        if (count && std::atof(count->c_str()) > 1 && count == last) return true;
        last = count;
    }
    return false;
}

// Runs `body` once from an idle callback of the loop, where the waits above may pump it, then
// quits the loop.
inline void run_pumped_then_quit(WindowingHost& host, std::function<void()> body) {
    struct Run {
        WindowingHost* host;
        std::function<void()> body;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            auto* run = static_cast<Run*>(data);
            run->body();
            run->host->quit(0);
            return G_SOURCE_REMOVE;
        },
        // The loop owns the run until its destroy notify.
        std::make_unique<Run>(Run{&host, std::move(body)}).release(),
        [](gpointer data) { std::unique_ptr<Run>(static_cast<Run*>(data)); });
}

}  // namespace webview_shell::testing
