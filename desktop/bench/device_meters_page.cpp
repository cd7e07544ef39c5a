// The device meters (`device_meters` with faders and meters, as the top bar's output-volume popup
// shows them) over a real store of 8 devices of 16 channels and 16 outputs, in a real WebKitGTK
// page with the shared style sheets. Run it in the release build under xvfb-run -a:
//   BM_MeterListToPage               a new meter list with every channel's values changed, written
//                                    into the store as the level meters write it at their tick,
//                                    until the window has rendered it and the page acknowledged the
//                                    batch; back to back, so each may also wait for the page to
//                                    paint the one before
//   BM_MeterListToPageOnSettledPage  the same from a page that has painted the previous list (that
//                                    wait is not timed): the latency of one tick
// Goals: one 16 ms frame at p99 (`goal_p99_ms`), and under 5 % of the UI thread at the 20 Hz tick
// (`ui_share_20hz_pct`: the mean render share, until the batch was handed to the edit socket,
// times 20 a second). Counters: `p50_ms`, `p99_ms`, `render_p50_ms`, `render_p99_ms`,
// `meter_channels` (the page's `.meter-channel` elements after the case).
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <utility>

#include "engine/state/global_store.hpp"
#include "reactive/component.hpp"
#include "ui/components/device_meters/device_meters.hpp"

#include "support/meter_show.hpp"
#include "support/page_bench.hpp"

namespace {

namespace state = tolvane::engine::state;
namespace dm = tolvane::ui::components::device_meters;

using bench_meters::meter_views;

state::AppStore* store = nullptr;

void meter_list_to_page(benchmark::State& st, bool settled) {
    page_bench::StepTimes times;
    std::size_t step = 0;
    const auto views = store->field(&state::GlobalStore::meter_views, state::StoreField::meter_views);
    for (auto _ : st) {
        if (settled && !page_bench::wait_for_paint_untimed(st)) break;
        auto next = meter_views(0.2f + 0.6f * static_cast<float>(step++ % 50) / 50.0f);
        const auto start = page_bench::Clock::now();
        views.write(std::move(next));
        if (!page_bench::finish_step(times, start)) {
            st.SkipWithError("the page stopped acknowledging");
            break;
        }
    }
    st.counters["meter_channels"] = page_bench::page_count(".meter-channel");
    st.counters["goal_ui_share_20hz_pct"] = 5;
    if (!times.render_ms.empty()) {
        double render_total = 0;
        for (double r : times.render_ms) render_total += r;
        st.counters["ui_share_20hz_pct"] =
            render_total / static_cast<double>(times.render_ms.size()) * 20.0 / 1000.0 * 100.0;
    }
    page_bench::report_steps(st, times);
}

void BM_MeterListToPage(benchmark::State& st) { meter_list_to_page(st, false); }
void BM_MeterListToPageOnSettledPage(benchmark::State& st) { meter_list_to_page(st, true); }
BENCHMARK(BM_MeterListToPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);
BENCHMARK(BM_MeterListToPageOnSettledPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
    state::AppStore app_store(bench_meters::meter_show(), state::Services{});
    store = &app_store;
    // In a window of the main window's size.
    return page_bench::run(
        argc, argv, "tolvane-device-meters-bench",
        [&] { return reactive::component(dm::device_meters, dm::DeviceMetersProps{&app_store, true, true, {}}); },
        "document.body.className = 'dark'; return null;", ".meter-channel", std::nullopt);
}
