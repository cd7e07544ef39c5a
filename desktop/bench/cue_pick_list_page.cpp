// The cue pick list of 10,000 cues in a real WebKitGTK page with the shared style sheets (the
// batch edit and import windows list a whole project, every row on the page). Run it in the
// release build under xvfb-run -a (WEBKIT_DISABLE_COMPOSITING_MODE=1):
//   BM_PickListPageClick  a click on a row as the page delivers it (toggling it), until the window
//                         has rendered it and the page acknowledged the batch (goal: p99 16 ms)
// Counters: `p50_ms`, `p99_ms`, `goal_p99_ms`, `rows` (the page's picked-list rows).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

#include "components/dropdown/dropdown.hpp"
#include "reactive/component.hpp"
#include "reactive/event.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "reactive/mounted.hpp"
#include "reactive/virtual_dom.hpp"
#include "support/page_bench.hpp"
#include "support/pick_list_bench.hpp"
#include "ui/components/import_dialogs/cue_pick_list.hpp"
#include "webview_shell/testing/page_pump.hpp"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

namespace pick = tolvane::ui::components::import_dialogs;
using page_bench::percentile;
using page_bench::shell;
using page_bench::window;

constexpr std::size_t cue_count = 10'000;

struct PageProps {
    reactive::Signal<pick::PickedCueIds> picked;
    friend bool operator==(const PageProps&, const PageProps&) = default;
};

reactive::Element page(const PageProps& props) {
    shared_ui::components::provide_dropdown_signal();
    const auto& cues = reactive::use_hook([] { return pick_list_bench::show_rows(cue_count); });
    return reactive::el("div")
        .cls("vertical")
        .style("height", "100vh")
        .child(reactive::component(pick::cue_pick_list,
                                   pick::CuePickListProps{cues, {{"Act 1", {"cue-00000001"}}}, props.picked}))
        .build();
}

void BM_PickListPageClick(benchmark::State& st) {
    auto* dom = shell->dom(window);
    std::vector<std::uint32_t> rows;
    pick_list_bench::collect_rows(*dom->root(), rows);
    if (rows.size() != cue_count) {
        st.SkipWithError("the page shows another number of rows");
        return;
    }
    std::vector<double> ms;
    std::size_t at = 0;
    for (auto _ : st) {
        st.PauseTiming();
        const bool painted = webview_shell::testing::pump_until_painted(*shell, *page_bench::ui, window);
        st.ResumeTiming();
        if (!painted) {
            st.SkipWithError("the page stopped answering");
            break;
        }
        const auto start = Clock::now();
        reactive::Event click("click", reactive::MouseData{}, true);
        dom->handle_event("click", click, rows[at]);
        if (!webview_shell::testing::pump_until_applied(*shell, window, start + 10s)) {
            st.SkipWithError("the page stopped acknowledging");
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        at = (at + 7919) % rows.size();
    }
    st.counters["rows"] = page_bench::page_count(".pick-list .cue-row");
    st.counters["goal_p99_ms"] = 16;
    if (ms.empty()) return;
    st.counters["p50_ms"] = percentile(ms, 50);
    st.counters["p99_ms"] = percentile(ms, 99);
}
// Enough clicks for a p99 that is not just the slowest one.
BENCHMARK(BM_PickListPageClick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
    reactive::Signal<pick::PickedCueIds> picked;
    return page_bench::run(
        argc, argv, "tolvane-pick-list-bench", [&] { return reactive::component(page, PageProps{picked}); },
        "document.body.className = 'light'; return null;", ".cue-row");
}
