// Eight timecode displays (as a clock readout or the Timecode tab shows them) over the process's
// clock registry on a TestRenderer, each polling its clock every 40 ms. One iteration is one real
// second in 25 refresh periods, real time passing between them so running clocks move on:
//   BM_RunningDisplays/1   the eight clocks running at 25 fps: `ui_percent` is the UI thread's CPU
//                          time over the second (goal under 1), `batches` the renders that changed
//                          the page (one a display per frame)
//   BM_RunningDisplays/0   the clocks stopped: `batches` must be 0 (idle displays render nothing)
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/devices.hpp"
#include "engine/state/global_store.hpp"
#include "engine/timecode/clock.hpp"
#include "engine/timecode/store_ports.hpp"
#include "reactive/component.hpp"
#include "reactive/test_renderer.hpp"
#include "ui/components/timecode_display/timecode_display.hpp"

namespace bench_timecode_displays {

namespace {

namespace state = tolvane::engine::state;
namespace clocks = tolvane::engine::timecode;
namespace display = tolvane::ui::components::timecode_display;

constexpr int display_count = 8;

struct Readout {
    state::AppStore* store = nullptr;
    friend bool operator==(const Readout&, const Readout&) = default;
};

reactive::Element readout(const Readout& props) {
    reactive::ElementBuilder row = reactive::el("div");
    for (int i = 0; i < display_count; ++i)
        row.child(reactive::component(display::timecode_display,
                                      display::TimecodeDisplayProps{props.store, "tc-" + std::to_string(i)}));
    return row.build();
}

double thread_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_RunningDisplays(benchmark::State& st) {
    const bool running = st.range(0) != 0;
    std::vector<tolvane::engine::TimecodeSource> sources(display_count);
    for (int i = 0; i < display_count; ++i) sources[i].id = "tc-" + std::to_string(i);
    clocks::sync_timecode_registries(sources);
    for (const auto& s : sources) {
        if (running) clocks::timecode_start(s.id, core::Duration{});
        else clocks::timecode_stop(s.id);
    }
    const auto registry = clocks::registry_timecode_clocks();
    state::Services services;
    services.timecode = registry.get();
    state::AppStore store{state::GlobalStore{}, std::move(services)};
    reactive::TestRenderer r(reactive::component(readout, Readout{&store}));
    r.render();
    r.advance(display::refresh_period);  // every display has shown its clock once

    double busy = 0;
    double elapsed = 0;
    std::int64_t batches = 0;
    for (auto _ : st) {
        const auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < 25; ++pass) {
            std::this_thread::sleep_until(start + pass * display::refresh_period);
            const std::size_t sent = r.batches().size();
            const double before = thread_cpu_seconds();
            r.advance(display::refresh_period);
            busy += thread_cpu_seconds() - before;
            for (std::size_t b = sent; b < r.batches().size(); ++b) batches += r.batches()[b].empty() ? 0 : 1;
        }
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    st.counters["ui_percent"] = elapsed > 0 ? 100 * busy / elapsed : 0;
    st.counters["batches"] = static_cast<double>(batches);
    st.counters["goal_ui_percent"] = 1;
    clocks::sync_timecode_registries({});
}
BENCHMARK(BM_RunningDisplays)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

}  // namespace bench_timecode_displays
