#pragma once
// How the window benchmarks time a secondary window's opening, warm (its page joins the desk's web
// process, whose cache holds the style sheets and font after the first opens): from the open
// request to its first styled frame on the screen. The shell creates the window hidden, the page
// loads and reports "initialize", the frame renders, the page reports its theme class and style
// sheets, the window is shown, and one animation frame of the shown page has run. The desk is the
// hidden stand-in of the window tests. FRAME_OPEN_PHASES=1 prints each open's phases. Run under
// xvfb-run -a with the release preset.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"
#include "process/startup.hpp"
#include "runtime/time.hpp"
#include "ui/windows/frame/app_window.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"

#include "../window-tests/support/hidden_desk.hpp"
#include "webview_shell/testing/page_queries.hpp"

namespace window_open_bench {

namespace frame = tolvane::ui::windows::frame;

// Opens the measured window and answers its id (none when it did not open).
using Opener =
    std::function<runtime::Task<std::optional<webview_shell::WindowId>>(const std::shared_ptr<frame::WindowSystem>&)>;

// `count` outputs "o{i}" named "Output {i + 1}", for a show whose window lists its outputs.
inline std::vector<tolvane::engine::Output> numbered_outputs(int count) {
    std::vector<tolvane::engine::Output> outputs;
    for (int i = 0; i < count; ++i) {
        tolvane::engine::Output out;
        out.id = "o" + std::to_string(i);
        out.name = "Output " + std::to_string(i + 1);
        outputs.push_back(std::move(out));
    }
    return outputs;
}

// The shell window a store handle names, as the openers record it; none when it is gone.
inline std::optional<webview_shell::WindowId> window_id_of(const tolvane::engine::state::WindowHandle& handle) {
    const auto window = handle.lock();
    const auto* opened = dynamic_cast<const frame::SecondaryWindowShell*>(window.get());
    if (opened == nullptr) return std::nullopt;
    return opened->window_id();
}

// `before_each` runs ahead of every open, untimed (a window that empties what it shows when it
// closes gets it back there).
inline runtime::Task<void> measure(webview_shell::Shell& shell, Opener open, int warm_up, int count,
                                   std::vector<double>& seconds, std::function<void()> before_each) {
    using Clock = std::chrono::steady_clock;
    using namespace std::chrono_literals;
    (void)co_await webview_shell::testing::wait_until([&] { return shell.window_count() == 1; });
    auto windows = frame::shell_window_system(shell.context(1));
    for (int i = 0; i < warm_up + count; ++i) {
        if (before_each) before_each();
        const auto start = Clock::now();
        const auto opened = co_await open(windows);
        if (!opened) break;
        auto window = shell.context(*opened);
        const auto created = Clock::now();
        // The page has loaded and reported "initialize" once the window's tree is rendered.
        std::optional<Clock::time_point> rendered;
        while (window && !hidden_desk::native_visible(*window)) {
            if (!rendered && shell.dom(*opened) != nullptr && shell.dom(*opened)->root() != nullptr)
                rendered = Clock::now();
            co_await runtime::sleep(1ms);
        }
        const auto shown = Clock::now();
        if (!rendered) rendered = shown;
        // The first frame of the shown page, awaited directly: a polling wait would add its step.
        (void)co_await window->eval("return await new Promise(r => requestAnimationFrame(() => r(true)))")->join();
        if (i >= warm_up) seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (std::getenv("FRAME_OPEN_PHASES") != nullptr) {
            const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
            std::fprintf(stderr, "created %.1f ms, page loaded and rendered %.1f ms, styled and shown %.1f ms, "
                         "painted %.1f ms\n", ms(created - start), ms(*rendered - created), ms(shown - *rendered),
                         ms(Clock::now() - shown));
        }
        window->post_window_close(*opened);
        window.reset();
        (void)co_await webview_shell::testing::wait_until([&] { return shell.window_count() == 1; });
    }
    webview_shell::testing::shut_down(shell);
}

// Runs the desk's shell with its hidden stand-in main window and times the benchmark's number of
// opens of `open` (after three untimed ones). `started` runs once the shell is up, on its thread,
// with the window's executor.
inline void run_opens(benchmark::State& state, const Opener& open, std::function<void()> before_each = {},
                      std::function<void(webview_shell::Shell&, runtime::UiExecutor&)> started = {}) {
    constexpr int warm_up = 3;
    const int count = static_cast<int>(state.max_iterations);
    std::vector<double> seconds;
    tolvane::startup::register_shared_assets(webview_shell::embedded_assets());
    runtime::UiExecutor executor;
    runtime::JoinHandle<void> driver;
    (void)hidden_desk::run(executor, "tolvane-window-open-bench", std::nullopt, [&](webview_shell::Shell& shell) {
        if (started) started(shell, executor);
        driver = executor.spawn(measure(shell, open, warm_up, count, seconds, before_each));
    });
    if (seconds.size() < static_cast<std::size_t>(count)) {
        state.SkipWithError("a window did not open");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) state.SetIterationTime(seconds[i++]);
    state.counters["goal_ms"] = 150;
}

}  // namespace window_open_bench
