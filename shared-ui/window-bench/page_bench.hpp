#pragma once
// What the shared controls' page benchmarks have in common: one window of a real WebKitGTK page
// (run_shell with the shared style sheets and assets, the light theme), driven from the benchmark
// code on the UI thread by pumping the GLib loop by hand until the window has rendered everything
// dirty and the page acknowledged the batches, or until a page script answered; and the p50/p99
// counters. Run them in the release build under xvfb-run -a with WEBKIT_DISABLE_COMPOSITING_MODE=1.
//
// One window per process; everything here runs on the UI thread (the shell's main loop).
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

namespace page_bench {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline constexpr webview_shell::WindowId window = 1;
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

// The sample at `percent` of sorted, non-empty samples.
inline double sorted_percentile(const std::vector<double>& sorted, std::size_t percent) {
    return sorted[std::min(sorted.size() - 1, sorted.size() * percent / 100)];
}

// `p50_ms` and `p99_ms` of the samples, beside the goal of one 16 ms frame at p99.
inline void report_percentiles(benchmark::State& st, std::vector<double>& ms) {
    st.counters["goal_p99_ms"] = 16;
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    st.counters["p50_ms"] = sorted_percentile(ms, 50);
    st.counters["p99_ms"] = sorted_percentile(ms, 99);
}

// Times `change` (an edit of the window's state) until the window has rendered it and the page
// acknowledged the batch, once per iteration: back to back, or with `settled` each from a page
// that has painted the change before (that wait is not timed). The milliseconds of each change;
// the case stops with an error when the page stops answering.
inline std::vector<double> time_changes(benchmark::State& st, bool settled, const std::function<void()>& change) {
    std::vector<double> ms;
    for (auto _ : st) {
        if (settled) {
            st.PauseTiming();
            const bool painted = wait_for_paint();
            st.ResumeTiming();
            if (!painted) {
                st.SkipWithError("the page stopped answering");
                break;
            }
        }
        const auto start = Clock::now();
        change();
        if (!wait_for_ack(start + 10s)) {
            st.SkipWithError("the page stopped acknowledging");
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return ms;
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
