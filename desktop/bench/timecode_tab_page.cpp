// The Settings window (its root, as its opener builds it) over a real store of 1,000 timecode
// sources, in a real WebKitGTK page with the shared style sheets. Run it in the release build
// under xvfb-run -a:
//   BM_TimecodeTabOpen    from the click on the "Timecode" tab (handled as the page delivers it) until
//                         the page has painted its list and the first source's form (each run starts
//                         on the Outputs tab, not timed)
//   BM_TimecodeRename     a keystroke in the name field of the shown source: the field's input event
//                         handled as the page delivers it (its handler writes the store), until the
//                         window has rendered it and the page acknowledged the batch (the row shows
//                         the new name; the field shows it already)
// Goals (counters `goal_p99_ms`): the tab painted in 50 ms, a keystroke in one 16 ms frame. Counters:
// `p50_ms`, `p99_ms`, `cue_rows` (the page's `.cue-row` elements: the list renders only a window).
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

constexpr std::size_t source_count = 1'000;

state::GlobalStore show() {
    state::GlobalStore initial;
    initial.project.timecodes.resize(source_count);
    for (std::size_t i = 0; i < source_count; ++i) {
        tolvane::engine::TimecodeSource& s = initial.project.timecodes[i];
        s.id = "tc-" + std::to_string(i);
        s.name = "Timecode " + std::to_string(i + 1);
        s.control = tolvane::engine::TimecodeControl::Remote;
        s.artnet = i % 2 == 0;
    }
    return initial;
}

std::string click_tab(const char* title) {
    return std::string("[...document.querySelectorAll('.tab-btn')].find(b => b.textContent === '") + title +
           "').click(); return null;";
}

void report(benchmark::State& st, const std::vector<double>& ms, double goal) {
    st.counters["cue_rows"] = page_count(".cue-row");
    st.counters["goal_p99_ms"] = goal;
    if (ms.empty()) return;
    st.counters["p50_ms"] = percentile(ms, 50);
    st.counters["p99_ms"] = percentile(ms, 99);
}

void BM_TimecodeTabOpen(benchmark::State& st) {
    std::vector<double> ms;
    for (auto _ : st) {
        st.PauseTiming();
        const bool away = click_tab_button("Outputs") &&
                          webview_shell::testing::pump_until_applied(*shell, window, Clock::now() + 10s) &&
                          webview_shell::testing::pump_until_painted(*shell, *ui, window);
        st.ResumeTiming();
        if (!away) {
            st.SkipWithError("the page stopped answering");
            break;
        }
        const auto start = Clock::now();
        const bool shown = click_tab_button("Timecode") &&
                           webview_shell::testing::pump_until_applied(*shell, window, start + 10s) &&
                           webview_shell::testing::pump_until_painted(*shell, *ui, window);
        if (!shown) {
            st.SkipWithError("the tab never painted");
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    report(st, ms, 50);
}
BENCHMARK(BM_TimecodeTabOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

void BM_TimecodeRename(benchmark::State& st) {
    const std::uint32_t name_field = settings_window_bench::name_field(st);
    if (name_field == 0) return;
    int n = 0;
    page_bench::StepTimes times = page_bench::time_steps(
        st, true, [&] { page_bench::type_into(name_field, "Renamed " + std::to_string(++n)); });
    report(st, times.ms, 16);
    if (!times.render_ms.empty()) st.counters["render_p99_ms"] = percentile(times.render_ms, 99);
}
// Enough keystrokes for a p99 that is not just the slowest one.
BENCHMARK(BM_TimecodeRename)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
    return settings_window_bench::run(argc, argv, "tolvane-timecode-tab-bench", show(),
                                      "document.body.className = 'light'; " + click_tab("Timecode"), ".cue-row");
}
