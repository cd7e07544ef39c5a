// The cue pick list of 10,000 cues on a VirtualDom, as the UI thread renders it (the batch edit
// and import windows list a whole project this way, with no windowing):
//   BM_PickListMount   the first render of the list into its batch (goal 30 ms)
//   BM_PickListClick   a click on a row (toggling it) until its batch is written (goal 2 ms);
//                      `edit_ops` is that batch's size: the one row's class and nothing else
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <any>
#include <optional>
#include <string>
#include <vector>

#include "reactive/component.hpp"
#include "reactive/edits.hpp"
#include "reactive/event.hpp"
#include "reactive/event_data.hpp"
#include "reactive/event_kind.hpp"
#include "reactive/mounted.hpp"
#include "reactive/virtual_dom.hpp"
#include "runtime/executor.hpp"
#include "ui/components/import_dialogs/cue_pick_list.hpp"

namespace {

namespace pick = tolvane::ui::components::import_dialogs;

constexpr std::size_t cue_count = 10'000;

reactive::VNode list(reactive::Signal<pick::PickedCueIds> picked) {
    std::vector<pick::PickRow> cues;
    cues.reserve(cue_count);
    for (std::size_t i = 0; i < cue_count; ++i)
        cues.push_back({fmt::format("cue-{:08}", i), fmt::format("Scene {} - walk-in music", i),
                        core::Duration{i % 400, 0}, static_cast<std::uint32_t>(i + 1)});
    return reactive::component(pick::cue_pick_list,
                               pick::CuePickListProps{std::move(cues), {{"Act 1", {"cue-00000001"}}}, std::move(picked)});
}

// The page ids of the list's rows, in order.
void collect_rows(const reactive::MountedNode& node, std::vector<std::uint32_t>& out) {
    if (node.kind == reactive::MountedNode::Kind::element)
        for (const auto& a : node.attributes)
            if (a.name == "class" && std::holds_alternative<std::string>(a.value) &&
                std::get<std::string>(a.value).starts_with("cue-row horizontal ") &&
                !std::get<std::string>(a.value).ends_with("placeholder"))
                out.push_back(node.id);
    for (const auto& child : node.children) collect_rows(*child, out);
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
    collect_rows(*dom.root(), rows);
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

}  // namespace

BENCHMARK_MAIN();
