// The Settings window's Outputs page (the window's root, as its opener builds it) over a real
// store of 1,000 outputs, in a real WebKitGTK page with the shared style sheets. Run it in the
// release build under xvfb-run -a; measured as the main list's
// page benchmark measures edits:
//   BM_OutputRename/0   a keystroke in the name field of the output whose form is shown (row 0):
//                       the field's input event handled as the page delivers it, until the window
//                       has rendered it and the page acknowledged the batch: its row and the
//                       "Default" and "Backup" choices change (the field shows the text already)
//   BM_OutputRename/5   an output on screen whose form is not shown (rows 1..9) renamed through
//                       the store, as an edit from elsewhere would
// Each rename starts on a page that has painted the previous one (that wait is not timed).
// Goal: one 16 ms frame at p99 (`goal_p99_ms`). Counters: `p50_ms`, `p99_ms`, `render_p99_ms` (the
// part until the window had rendered and handed its batch to the edit socket), `cue_rows` (the
// page's `.cue-row` elements: the list renders only a window of them).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/project/ops/output_edits.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/component.hpp"
#include "support/page_bench.hpp"
#include "support/settings_window_bench.hpp"

namespace {

namespace state = tolvane::engine::state;
using namespace page_bench;

constexpr std::size_t output_count = 1'000;

state::GlobalStore show() {
    state::GlobalStore initial;
    initial.output_devices = {{state::HostKind::Wasapi, {{"wasapi:interface", "Interface 64", 64}}}};
    initial.project.outputs.resize(output_count);
    for (std::size_t i = 0; i < output_count; ++i) {
        tolvane::engine::Output& out = initial.project.outputs[i];
        out.id = "output-" + std::to_string(i);
        out.name = "Output " + std::to_string(i + 1);
        out.type = "WASAPI";
        out.device = "wasapi:interface";
        out.mix = tolvane::engine::OutputLayout::Mono;
        out.offset = static_cast<std::int32_t>(i % 64);
    }
    initial.project.settings.defaultoutput = "output-0";
    return initial;
}

void BM_OutputRename(benchmark::State& st) {
    const auto shown_row = static_cast<std::size_t>(st.range(0));
    const std::uint32_t name_field = settings_window_bench::name_field(st);
    if (name_field == 0) return;
    int n = 0;
    page_bench::StepTimes times = page_bench::time_steps(st, true, [&] {
        const std::string id = "output-" + std::to_string(shown_row == 0 ? 0 : 1 + n % 9);
        if (shown_row == 0)
            page_bench::type_into(name_field, "Renamed " + std::to_string(++n));
        else
            tolvane::engine::project_ops::set_output_name(*settings_window_bench::store, id, "Renamed " + std::to_string(++n));
    });
    st.counters["cue_rows"] = page_count(".cue-row");
    page_bench::report_percentiles(st, times.ms);
    if (!times.render_ms.empty()) st.counters["render_p99_ms"] = percentile(times.render_ms, 99);
}
// Enough renames for a p99 that is not just the slowest one.
BENCHMARK(BM_OutputRename)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
    return settings_window_bench::run(argc, argv, "tolvane-outputs-page-bench", show(),
                                      "document.body.className = 'light'; return null;", ".cue-row");
}
