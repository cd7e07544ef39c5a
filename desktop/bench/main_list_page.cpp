// The main window's cue list (`main_cue_list`, with the contexts the main window's root gives it
// and inside the root's container) over a real store of 10,000 cues, in a real WebKitGTK page
// with the shared style sheets. Run it in the release build under xvfb-run -a;
// measured as bench_shared_ui_cue_list_page measures edits:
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

#include <cstdint>
#include <string>

#include "engine/state/global_store.hpp"
#include "reactive/component.hpp"
#include "ui/windows/main/main_cue_list.hpp"

#include "support/main_window_list.hpp"
#include "support/numbered_cue.hpp"
#include "support/page_bench.hpp"

namespace {

namespace state = tolvane::engine::state;

constexpr std::size_t cue_count = 10'000;

state::AppStore* store = nullptr;

state::GlobalStore show() {
    state::GlobalStore initial;
    initial.project.cues = bench_desk::cues_named_by_number(cue_count);
    return initial;
}

void selection_move(benchmark::State& st, bool settled) {
    std::uint64_t row = store->selected_index().peek();
    page_bench::StepTimes times = page_bench::time_steps(st, settled, [&] {
        // Rows 0..9 are on screen at the top of the list.
        row = (row + 1) % 10;
        store->selected_index().write(row);
    });
    st.counters["cue_rows"] = page_bench::page_count(".cue-row");
    st.counters["selected_rows"] = page_bench::page_count(".cue-row.selected");
    page_bench::report_steps(st, times);
}

void BM_SelectionMove(benchmark::State& st) { selection_move(st, false); }
void BM_SelectionMoveOnSettledPage(benchmark::State& st) { selection_move(st, true); }
// Enough moves for a p99 that is not just the slowest one.
BENCHMARK(BM_SelectionMove)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);
BENCHMARK(BM_SelectionMoveOnSettledPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
    state::AppStore app_store(show(), state::Services{});
    store = &app_store;
    // The main window's size, shown from the start: the benchmark has no reveal.
    return page_bench::run(
        argc, argv, "tolvane-main-list-bench",
        [&] {
            return reactive::component(
                bench_desk::main_window_list,
                bench_desk::MainWindowListProps{&app_store, test_support::idle_cue_list_callbacks()});
        },
        "document.body.className = 'light'; return null;", ".cue-row", std::nullopt);
}
