#pragma once
// What the shared controls' page benchmarks have in common: one window of a real WebKitGTK page
// (run_shell with the shared style sheets and assets, the light theme), driven from the benchmark
// code on the UI thread by pumping the GLib loop by hand until the window has rendered everything
// dirty and the page acknowledged the batches, or until a page script answered; and the p50/p99
// counters (core/bench/percentiles.hpp). Run them in the release build under xvfb-run -a.
//
// One window per process; everything here runs on the UI thread (the shell's main loop). The desk's
// page benchmarks build on the same waits and timings (desktop/bench/support/page_bench.hpp).
#include <benchmark/benchmark.h>

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_styles/app_styles.hpp"
#include "assets/assets.hpp"
#include "reactive/component.hpp"
#include "runtime/executor.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/page_pump.hpp"

#include "../../core/bench/percentiles.hpp"

namespace page_bench {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The window the benchmarks measure: the shell's first, unless a benchmark opens another and names it.
inline webview_shell::WindowId window = 1;
inline webview_shell::Shell* shell = nullptr;
inline runtime::UiExecutor* ui = nullptr;

// The shared waits of webview_shell::testing, on this process's one window.
inline bool wait_for_ack(Clock::time_point deadline) {
    return webview_shell::testing::pump_until_applied(*shell, window, deadline);
}

// Runs a page script, pumping the main loop until it answers; its result as JSON text, none when
// it failed or did not answer in time.
inline std::optional<std::string> ask(const std::string& script, Clock::duration limit = 10s) {
    return webview_shell::testing::pump_ask(*shell, *ui, window, script, limit);
}

inline bool wait_for_paint() { return webview_shell::testing::pump_until_painted(*shell, *ui, window); }

// The page's number of elements that match a CSS selector; -1 when the page did not answer.
inline double page_count(const std::string& selector) {
    auto n = ask("return document.querySelectorAll('" + selector + "').length;");
    return n ? std::atof(n->c_str()) : -1;
}

using tolvane::bench::percentile;
using tolvane::bench::sorted_percentile;

// `p50_ms` and `p99_ms` of the samples, beside the goal of one 16 ms frame at p99.
inline void report_percentiles(benchmark::State& st, const std::vector<double>& ms) {
    st.counters["goal_p99_ms"] = 16;
    tolvane::bench::count_percentiles(st, ms);
}

// For a step timed on a settled page: waits, untimed, until the page has painted what came before.
// False, the case stopped with an error, when the page stopped answering.
inline bool wait_for_paint_untimed(benchmark::State& st) {
    st.PauseTiming();
    const bool painted = wait_for_paint();
    st.ResumeTiming();
    if (!painted) st.SkipWithError("the page stopped answering");
    return painted;
}

// The milliseconds of timed steps, each until the page acknowledged the step's batch, and the part
// of it until the window had rendered the step and handed its batch to the edit socket (the rest
// is the page's).
struct StepTimes {
    std::vector<double> ms;
    std::vector<double> render_ms;
};

// Ends a step that started at `start`: pumps the loop until the window has rendered it, then until
// the page acknowledged the batch, and adds its times. False when the page did not acknowledge it
// within 10 s (nothing is added).
inline bool finish_step(StepTimes& times, Clock::time_point start) {
    while (shell->dom(window)->has_dirty() && Clock::now() < start + 10s) g_main_context_iteration(nullptr, TRUE);
    const auto rendered = Clock::now();
    if (!wait_for_ack(start + 10s)) return false;
    times.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    times.render_ms.push_back(std::chrono::duration<double, std::milli>(rendered - start).count());
    return true;
}

// Times `change` (an edit of the window's state) until the window has rendered it and the page
// acknowledged the batch, once per iteration: back to back, or with `settled` each from a page
// that has painted the change before (that wait is not timed). The case stops with an error when
// the page stops answering.
inline StepTimes time_steps(benchmark::State& st, bool settled, const std::function<void()>& change) {
    StepTimes times;
    for (auto _ : st) {
        if (settled && !wait_for_paint_untimed(st)) break;
        const auto start = Clock::now();
        change();
        if (!finish_step(times, start)) {
            st.SkipWithError("the page stopped acknowledging");
            break;
        }
    }
    return times;
}

// `report_percentiles` of the steps, with `render_p50_ms` and `render_p99_ms`.
inline void report_steps(benchmark::State& st, StepTimes& times) {
    report_percentiles(st, times.ms);
    tolvane::bench::count_percentiles(st, times.render_ms, "render_");
}

struct PageOptions {
    std::string title;
    std::pair<int, int> size;
    std::string data_prefix;  // of the temporary data folder; "-{pid}" is added
};

// Runs the shell with `root` as its window; once the first render is on the page in the light
// theme and `ready` (pumping the loop as it needs) answered true, runs the registered benchmarks,
// then quits. Returns the shell's exit code.
inline int run_page_benchmarks(runtime::UiExecutor& executor, reactive::VNode root, const PageOptions& options,
                               std::function<bool()> ready) {
    webview_shell::AssetTable& table = webview_shell::embedded_assets();
    for (const shared_ui::Asset& asset : shared_ui::embedded_asset_list())
        table.add(std::string(asset.served_name), asset.bytes);
    ui = &executor;
    static std::function<bool()> settled;
    settled = std::move(ready);
    webview_shell::ShellConfig config;
    config.data_directory =
        std::filesystem::temp_directory_path() / (options.data_prefix + "-" + std::to_string(getpid()));
    config.window_attributes.title = options.title;
    config.window_attributes.inner_size = options.size;
    config.menu_setting = webview_shell::MenuSetting::given(nullptr);
    config.custom_head = shared_ui::app_head_html();
    const int code =
        run_shell(executor, std::move(root), config, [&](webview_shell::Shell& s, webview_shell::GtkWindowingHost& h) {
            shell = &s;
            webview_shell::testing::run_pumped_then_quit(h, [] {
                // The first full render must be on the page before timing starts.
                const auto deadline = Clock::now() + 30s;
                if (webview_shell::testing::pump_until_first_render(*shell, window, deadline) &&
                    ask("document.body.className = 'light'; return null;") && settled())
                    benchmark::RunSpecifiedBenchmarks();
                else
                    std::fprintf(stderr, "the page never settled\n");
            });
        });
    std::error_code ignored;
    std::filesystem::remove_all(*config.data_directory, ignored);
    return code;
}

}  // namespace page_bench
