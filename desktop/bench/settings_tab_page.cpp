// The Settings window (its root, as its opener builds it) over a real store, in a real WebKitGTK
// page with the shared style sheets. Run it in the release build under xvfb-run -a:
//   BM_RemoteTabOpen    from the click on the "Remote" tab (handled as the page delivers it) until the
//                       page has painted the page's rows and the OSC table (each run starts on the
//                       General tab, not timed)
//   BM_GeneralTabOpen   the same for the "General" tab, each run starting on Remote
// Goal (counter `goal_p99_ms`): a tab switch painted within one 16 ms frame. Counters: `p50_ms`,
// `p99_ms`, `applied_p50`/`applied_p99` (until the page had applied the new page, before its paint),
// `grid_cells` (the shown page's grid cells), `idle_frame_p50` (the wait for the next painted frame
// of a page with nothing to do, started just after a paint as each switch is).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "engine/state/global_store.hpp"
#include "reactive/component.hpp"
#include "support/page_bench.hpp"
#include "support/settings_window_bench.hpp"
#include "webview_shell/testing/page_pump.hpp"

namespace {

namespace state = tolvane::engine::state;
using namespace page_bench;

std::string_view shown_tab = "Remote";  // the start script's tab

// When the page had applied the batch of the last switch (before painting it).
Clock::time_point applied_at;

bool show_tab(std::string_view title, Clock::time_point start) {
    // A click on the tab already shown changes nothing, so the page would send nothing to wait for.
    if (title == shown_tab) return true;
    shown_tab = title;
    if (!click_tab_button(title) || !webview_shell::testing::pump_until_applied(*shell, window, start + 10s))
        return false;
    applied_at = Clock::now();
    return webview_shell::testing::pump_until_painted(*shell, *ui, window);
}

void tab_open(benchmark::State& st, std::string_view from, std::string_view to) {
    std::vector<double> ms;
    std::vector<double> applied_ms;
    std::vector<double> idle_ms;
    for (auto _ : st) {
        st.PauseTiming();
        // A page with nothing to do, waited on just after a paint as the timed switch is: the wait
        // for the next frame alone. Taken before the untimed switch, so the timed one starts as before.
        const auto idle_start = Clock::now();
        bool away = webview_shell::testing::pump_until_painted(*shell, *ui, window);
        idle_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - idle_start).count());
        away = away && show_tab(from, Clock::now());
        st.ResumeTiming();
        if (!away) {
            st.SkipWithError("the page stopped answering");
            break;
        }
        const auto start = Clock::now();
        if (!show_tab(to, start)) {
            st.SkipWithError("the tab never painted");
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        applied_ms.push_back(std::chrono::duration<double, std::milli>(applied_at - start).count());
    }
    st.counters["grid_cells"] = page_count(".settings-grid > *");
    st.counters["goal_p99_ms"] = 16;
    if (ms.empty()) return;
    st.counters["p50_ms"] = percentile(ms, 50);
    st.counters["p99_ms"] = percentile(ms, 99);
    st.counters["applied_p50"] = percentile(applied_ms, 50);
    st.counters["applied_p99"] = percentile(applied_ms, 99);
    st.counters["idle_frame_p50"] = percentile(idle_ms, 50);
}

void BM_RemoteTabOpen(benchmark::State& st) { tab_open(st, "General", "Remote"); }
BENCHMARK(BM_RemoteTabOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

void BM_GeneralTabOpen(benchmark::State& st) { tab_open(st, "Remote", "General"); }
BENCHMARK(BM_GeneralTabOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
    return settings_window_bench::run(
        argc, argv, "tolvane-settings-tab-bench", state::GlobalStore{},
        "document.body.className = 'light'; [...document.querySelectorAll('.tab-btn')].find(b => b.textContent === "
        "'Remote').click(); return null;",
        ".settings-grid > *");
}
