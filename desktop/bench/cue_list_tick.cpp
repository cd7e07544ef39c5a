// The main cue list over a real store of 10,000 cues, 20 of them live (10 sounding tracks each,
// on the rows at the top of the list), with the desk's cue rows and its EngineRowPlayback: one
// cue-manager pass, then the render that follows it.
//   BM_CueManagerTick/0   the pass changes nothing: the list must write no edit and render no
//                         row (counters `edit_ops` and `rows_rendered`, per pass, stay 0)
//   BM_CueManagerTick/1   the clock moves a second before every pass, for comparison: the live
//                         rows' times change
// `cue_rows` is how many rows the list rendered first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "components/cue_list/cue_list.hpp"
#include "components/tooltip/tooltip.hpp"
#include "engine/playback/cue_manager.hpp"
#include "engine/playback/track_state.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/row_playback.hpp"
#include "reactive/component.hpp"
#include "reactive/edits.hpp"
#include "reactive/hooks.hpp"
#include "reactive/virtual_dom.hpp"
#include "runtime/clock.hpp"
#include "ui/components/rows/row_types.hpp"

#include "support/main_list_mount.hpp"
#include "support/quiet_cue_manager.hpp"
#include "support/numbered_cue.hpp"

namespace bench_cue_list_tick {

namespace {

using namespace tolvane::engine;
using namespace tolvane::engine::playback;
using core::Duration;
using tolvane::ui::components::rows::CueRows;

constexpr int cues = 10000;
constexpr int live_cues = 20;
constexpr int tracks_per_cue = 10;

// The desk's cue rows, counting their renders (a row looks its context up once per render).
struct CountedCueRows : CueRows {
    static inline std::size_t renders = 0;
    static Context use_row_context() {
        ++renders;
        return CueRows::use_row_context();
    }
};
static_assert(shared_ui::components::RowTraits<CountedCueRows>);

void BM_CueManagerTick(benchmark::State& bench) {
    const bool seconds_change = bench.range(0) != 0;
    runtime::ManualClock clock;
    runtime::UiExecutor executor(clock);
    state::GlobalStore initial;
    for (int c = 0; c < cues; ++c) {
        Cue cue = bench_desk::numbered_cue(c);
        if (c < live_cues) bench_desk::add_live_cue(initial, cue, tracks_per_cue, clock);
        initial.project.cues.push_back(std::move(cue));
    }
    bench_desk::QuietCueManager quiet(executor, std::move(initial), clock);
    state::AppStore& store = quiet.store;
    CueManager& manager = quiet.manager;

    const std::size_t unrendered = CountedCueRows::renders;
    reactive::VirtualDom dom(executor, reactive::component(bench_desk::main_list<CountedCueRows>, bench_desk::MainListProps{&store}));
    reactive::EditBatchWriter first;
    dom.rebuild_into_root(first);
    const std::size_t cue_rows = CountedCueRows::renders - unrendered;
    // The first passes settle what the cue manager derives from the table (the desk status).
    for (int i = 0; i < 3; ++i) {
        manager.pass(false);
        dom.run_ready_work();
        reactive::EditBatchWriter settle;
        dom.render_immediate(settle);
    }

    std::size_t ops = 0;
    std::size_t rows = 0;
    std::int64_t passes = 0;
    for (auto _ : bench) {
        const std::size_t before = CountedCueRows::renders;
        if (seconds_change) clock.advance(std::chrono::seconds(1));
        manager.pass(false);
        dom.run_ready_work();
        reactive::EditBatchWriter writer;
        dom.render_immediate(writer);
        ops += writer.op_count();
        rows += CountedCueRows::renders - before;
        ++passes;
    }
    const auto n = static_cast<double>(std::max<std::int64_t>(passes, 1));
    bench.counters["edit_ops"] = static_cast<double>(ops) / n;
    bench.counters["rows_rendered"] = static_cast<double>(rows) / n;
    bench.counters["cue_rows"] = static_cast<double>(cue_rows);
}
BENCHMARK(BM_CueManagerTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_cue_list_tick
