// The cue pick list of 10,000 cues on a VirtualDom, as the UI thread renders it (the batch edit
// and import windows list a whole project this way, with no windowing):
//   BM_PickListMount   the first render of the list into its batch (goal 30 ms)
//   BM_PickListClick   a click on a row (toggling it) until its batch is written (goal 2 ms);
//                      `edit_ops` is that batch's size: the one row's class and nothing else
//   BM_PickListRemove  the render that takes the mounted list away (its window's body replaced),
//                      each row's component ended
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <any>
#include <optional>
#include <string>
#include <vector>

#include "reactive/component.hpp"
#include "reactive/edits.hpp"
#include "reactive/element.hpp"
#include "reactive/event.hpp"
#include "reactive/event_data.hpp"
#include "reactive/event_kind.hpp"
#include "reactive/mounted.hpp"
#include "reactive/virtual_dom.hpp"
#include "runtime/executor.hpp"
#include "support/pick_list_bench.hpp"
#include "ui/components/import_dialogs/cue_pick_list.hpp"

namespace bench_cue_pick_list {

namespace {

namespace pick = tolvane::ui::components::import_dialogs;

constexpr std::size_t cue_count = 10'000;

reactive::VNode list(reactive::Signal<pick::PickedCueIds> picked) {
    return reactive::component(pick::cue_pick_list, pick::CuePickListProps{pick_list_bench::show_rows(cue_count),
                                                                           {{"Act 1", {"cue-00000001"}}},
                                                                           std::move(picked)});
}

void BM_PickListMount(benchmark::State& st) {
    runtime::UiExecutor executor;
    std::optional<reactive::VirtualDom> dom;
    for (auto _ : st) {
        st.PauseTiming();
        dom.reset();  // taking a mounted list down is not what is measured
        reactive::Signal<pick::PickedCueIds> picked;
        auto root = list(picked);
        st.ResumeTiming();
        dom.emplace(executor, std::move(root));
        reactive::EditBatchWriter batch;
        dom->rebuild_into_root(batch);
        benchmark::DoNotOptimize(batch.op_count());
    }
}
BENCHMARK(BM_PickListMount)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PickListClick(benchmark::State& st) {
    runtime::UiExecutor executor;
    reactive::Signal<pick::PickedCueIds> picked;
    reactive::VirtualDom dom(executor, list(picked));
    reactive::EditBatchWriter first;
    dom.rebuild_into_root(first);
    std::vector<std::uint32_t> rows;
    pick_list_bench::collect_rows(*dom.root(), rows);
    if (rows.size() != cue_count) {
        st.SkipWithError("the list shows another number of rows");
        return;
    }
    std::size_t at = 0;
    std::size_t ops = 0;
    for (auto _ : st) {
        reactive::Event click("click", std::any(reactive::MouseData{}), reactive::event_bubbles("click"));
        dom.handle_event("click", click, rows[at]);
        dom.run_ready_work();
        reactive::EditBatchWriter batch;
        dom.render_immediate(batch);
        ops = batch.op_count();
        at = (at + 7919) % rows.size();
    }
    st.counters["edit_ops"] = static_cast<double>(ops);
}
BENCHMARK(BM_PickListClick)->Unit(benchmark::kMicrosecond)->Iterations(500);

void BM_PickListRemove(benchmark::State& st) {
    runtime::UiExecutor executor;
    std::optional<reactive::VirtualDom> dom;
    for (auto _ : st) {
        st.PauseTiming();
        dom.reset();
        reactive::Signal<pick::PickedCueIds> picked;
        dom.emplace(executor, reactive::el("div").child(list(picked)).build());
        reactive::EditBatchWriter first;
        dom->rebuild_into_root(first);
        dom->set_root(reactive::el("div").build());
        st.ResumeTiming();
        reactive::EditBatchWriter batch;
        dom->render_immediate(batch);
        benchmark::DoNotOptimize(batch.op_count());
    }
}
BENCHMARK(BM_PickListRemove)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

}  // namespace bench_cue_pick_list
