// The main window's cue list (`main_cue_list`, with the contexts the main window's root gives it
// and inside the root's container) over a real store of 10,000 cues, in a real WebKitGTK page
// with the shared style sheets. Run it in the release build under xvfb-run -a
// (WEBKIT_DISABLE_COMPOSITING_MODE=1); measured as bench_shared_ui_cue_list_page measures edits:
//   BM_SelectionMove                 the store's `selected_index` written one row on (within the
//                                    rows on screen, back to the top after the tenth), until the
//                                    window has rendered it and the page acknowledged the batch;
//                                    back to back, so each move may also wait for the page to
//                                    paint the one before
//   BM_SelectionMoveOnSettledPage    the same from a page that has painted the previous move (the
//                                    wait for that paint is not timed): the latency of one move
// Goal: one 16 ms frame at p99 (`goal_p99_ms`). Counters: `p50_ms`, `p99_ms`, `render_p50_ms` and
// `render_p99_ms` (the part until the window had rendered the move and handed its batch to the
// edit socket, which back to back includes the wait for the page's previous batch; the rest is
// the page's), `cue_rows` (the page's `.cue-row` elements after the case) and `selected_rows`
// (rows the page draws selected: 1 when the move reached the page).
#include <benchmark/benchmark.h>

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/tooltip/tooltip.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/row_playback.hpp"
#include "process/startup.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "row_playback/row_playback.hpp"
#include "runtime/executor.hpp"
#include "ui/components/rows/row_types.hpp"
#include "ui/windows/main/main_cue_list.hpp"
#include "webview_shell/assets.hpp"
#include "webview_shell/gtk_host.hpp"
#include "webview_shell/testing/page_pump.hpp"

#include "support/main_window_list.hpp"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

namespace state = tolvane::engine::state;
namespace main_window = tolvane::ui::windows::main;

constexpr std::size_t cue_count = 10'000;
constexpr webview_shell::WindowId window = 1;

webview_shell::Shell* shell = nullptr;
runtime::UiExecutor* ui = nullptr;
state::AppStore* store = nullptr;

state::GlobalStore show() {
    state::GlobalStore initial;
    initial.project.cues.resize(cue_count);
    for (std::size_t i = 0; i < cue_count; ++i) {
        tolvane::engine::Cue& cue = initial.project.cues[i];
        cue.id = "cue-" + std::to_string(i);
        cue.name = "Cue " + std::to_string(i + 1);
        cue.number = static_cast<std::uint32_t>(i + 1);
    }
    return initial;
}

bool wait_for_ack(Clock::time_point deadline) {
    return webview_shell::testing::pump_until_applied(*shell, window, deadline);
}

std::optional<std::string> ask(const std::string& script) {
    return webview_shell::testing::pump_ask(*shell, *ui, window, script);
}

bool wait_for_paint() { return webview_shell::testing::pump_until_painted(*shell, *ui, window); }

double page_count(const char* selector) {
    auto n = ask(std::string("return document.querySelectorAll('") + selector + "').length;");
    return n ? std::atof(n->c_str()) : -1;
}

void selection_move(benchmark::State& st, bool settled) {
    std::vector<double> ms;
    std::vector<double> render_ms;
    std::uint64_t row = store->selected_index().peek();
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
        // Rows 0..9 are on screen at the top of the list.
        row = (row + 1) % 10;
        const auto start = Clock::now();
        store->selected_index().write(row);
        // First the window's render and the batch handed to the socket, then the page's part.
        while (shell->dom(window)->has_dirty() && Clock::now() < start + 10s) g_main_context_iteration(nullptr, TRUE);
        const auto rendered = Clock::now();
        if (!wait_for_ack(start + 10s)) {
            st.SkipWithError("the page stopped acknowledging");
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        render_ms.push_back(std::chrono::duration<double, std::milli>(rendered - start).count());
    }
    st.counters["cue_rows"] = page_count(".cue-row");
    st.counters["selected_rows"] = page_count(".cue-row.selected");
    st.counters["goal_p99_ms"] = 16;
    if (ms.empty()) return;
    const auto percentile = [](std::vector<double>& v, std::size_t p) {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, v.size() * p / 100)];
    };
    st.counters["p50_ms"] = percentile(ms, 50);
    st.counters["p99_ms"] = percentile(ms, 99);
    st.counters["render_p50_ms"] = percentile(render_ms, 50);
    st.counters["render_p99_ms"] = percentile(render_ms, 99);
}

void BM_SelectionMove(benchmark::State& st) { selection_move(st, false); }
void BM_SelectionMoveOnSettledPage(benchmark::State& st) { selection_move(st, true); }
// Enough moves for a p99 that is not just the slowest one.
BENCHMARK(BM_SelectionMove)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);
BENCHMARK(BM_SelectionMoveOnSettledPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tolvane::startup::register_shared_assets(webview_shell::embedded_assets());
    runtime::UiExecutor executor;
    ui = &executor;
    state::AppStore app_store(show(), state::Services{});
    store = &app_store;
    auto config = tolvane::startup::main_window_config(false, "bench");
    config.data_directory =
        std::filesystem::temp_directory_path() / ("tolvane-main-list-bench-" + std::to_string(getpid()));
    // Shown from the start: the benchmark has no reveal.
    auto attributes = config.window_attributes;
    attributes.visible = true;
    config.set_window_attributes(std::move(attributes));
    const int code = webview_shell::run_shell(
        executor,
        reactive::component(bench_desk::main_window_list,
                            bench_desk::MainWindowListProps{&app_store, test_support::idle_cue_list_callbacks()}),
        config,
        [&](webview_shell::Shell& s, webview_shell::GtkWindowingHost& host) {
            shell = &s;
            webview_shell::testing::run_pumped_then_quit(host, [] {
                // The list must have measured itself and show its window before timing starts.
                const auto deadline = Clock::now() + 30s;
                if (webview_shell::testing::pump_until_first_render(*shell, window, deadline) &&
                    ask("document.body.className = 'light'; return null;") &&
                    webview_shell::testing::pump_until_count_settled(*shell, *ui, window, ".cue-row", deadline))
                    benchmark::RunSpecifiedBenchmarks();
                else
                    std::fprintf(stderr, "the list never settled in the page\n");
            });
        });
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(*config.data_directory, ignored);
    return code;
}
