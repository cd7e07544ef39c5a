// The cue pick list of 10,000 cues in a real WebKitGTK page with the shared style sheets (the
// batch edit and import windows list a whole project, every row on the page). Run it in the
// release build under xvfb-run -a:
//   BM_PickListPageClick  a click on a row as the page delivers it (toggling it), until the window
//                         has rendered it and the page acknowledged the batch (goal: p99 16 ms)
// Counters: `p50_ms`, `p99_ms`, `goal_p99_ms`, `rows` (the page's picked-list rows).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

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

namespace {

namespace pick = tolvane::ui::components::import_dialogs;
using namespace page_bench;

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
    std::size_t at = 0;
    std::vector<double> ms = time_steps(st, true, [&] {
        reactive::Event click("click", reactive::MouseData{}, true);
        dom->handle_event("click", click, rows[at]);
        at = (at + 7919) % rows.size();
    }).ms;
    st.counters["rows"] = page_count(".pick-list .cue-row");
    report_percentiles(st, ms);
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
