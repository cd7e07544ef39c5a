// The output-volume popup's device meters on a TestRenderer, over a store of 8 devices of 16
// channels and 16 outputs (two per device), with 200 tracks sounding through those outputs.
//   BM_FaderDrag       one slider "input" per iteration on the first output's fader, as a drag at
//                      60 updates a second reports them: the handler (stored volume, then the gain
//                      of every sounding track on that output), the renders it causes and the
//                      application of the batch. Goal `goal_p99_ms`: 1.
//   BM_MeterUpdate     one published meter list per iteration with every channel's values changed,
//                      as the level meters write it at their 50 ms tick: the store write, the
//                      render and the batch. Goals: `goal_p99_ms` 16 (one frame), and
//                      `ui_share_20hz_pct` (mean cost x 20 per second) under 5.
// Counters: `p50_ms`, `p99_ms`, `batch_bytes` (the last iteration's edit batch).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/playback/live_playback.hpp"
#include "engine/playback/track_state.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "ui/components/device_meters/device_meters.hpp"

#include "support/meter_show.hpp"
#include "../../core/bench/percentiles.hpp"

namespace bench_device_meters_bench {

namespace {

namespace state = tolvane::engine::state;
namespace playback = tolvane::engine::playback;
namespace dm = tolvane::ui::components::device_meters;
using Clock = std::chrono::steady_clock;

constexpr std::size_t sounding_tracks = 200;
using bench_meters::meter_views;

// The desk's store with the outputs, the meters and the sounding tracks.
std::unique_ptr<state::AppStore> desk_store() {
    state::GlobalStore initial = bench_meters::meter_show();
    const auto& outputs = initial.project.outputs;
    for (std::size_t t = 0; t < sounding_tracks; ++t) {
        auto track = std::make_shared<playback::TrackState>();
        track->output_id = outputs[t % outputs.size()].id;
        track->linked_output_id = outputs[(t + 1) % outputs.size()].id;
        playback::LiveTrack live;
        live.kind = playback::LiveTrackKind::Sounding;
        live.shared = track;
        const std::string cue = "cue-" + std::to_string(t / 10);
        const std::string id = "track-" + std::to_string(t);
        initial.live_playback.live_cues[cue].tracks[id] = live;
        initial.live_playback.track_cues[id] = cue;
    }
    return std::make_unique<state::AppStore>(std::move(initial), state::Services{});
}

void report(benchmark::State& state, const std::vector<double>& samples_ms, std::size_t batch_bytes, double goal_p99_ms) {
    if (samples_ms.empty()) return;
    tolvane::bench::count_percentiles(state, samples_ms);
    state.counters["goal_p99_ms"] = goal_p99_ms;
    state.counters["batch_bytes"] = static_cast<double>(batch_bytes);
}

void BM_FaderDrag(benchmark::State& state) {
    auto store = desk_store();
    reactive::TestRenderer r{reactive::component(dm::device_meters, dm::DeviceMetersProps{store.get(), true, true, {}})};
    const std::uint32_t slider = r.id_of("input");
    std::vector<double> samples;
    std::size_t bytes = 0;
    std::size_t step = 0;
    for (auto _ : state) {
        reactive::FormData form;
        form.value = std::to_string(0.5 + 0.4 * static_cast<double>(step++ % 100) / 100.0);
        const auto start = Clock::now();
        r.dispatch(slider, "input", form);
        bytes = r.render().size();
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    report(state, samples, bytes, 1.0);
}
BENCHMARK(BM_FaderDrag)->Unit(benchmark::kMicrosecond)->Iterations(600);

void BM_MeterUpdate(benchmark::State& state) {
    auto store = desk_store();
    reactive::TestRenderer r{reactive::component(dm::device_meters, dm::DeviceMetersProps{store.get(), true, true, {}})};
    const auto views = store->field(&state::GlobalStore::meter_views, state::StoreField::meter_views);
    std::vector<double> samples;
    std::size_t bytes = 0;
    std::size_t step = 0;
    for (auto _ : state) {
        auto next = meter_views(0.2f + 0.6f * static_cast<float>(step++ % 50) / 50.0f);
        const auto start = Clock::now();
        views.write(std::move(next));
        bytes = r.render().size();
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    double total = 0;
    for (double s : samples) total += s;
    report(state, samples, bytes, 16.0);
    state.counters["ui_share_20hz_pct"] = total / static_cast<double>(samples.size()) * 20.0 / 1000.0 * 100.0;
    state.counters["goal_ui_share_20hz_pct"] = 5.0;
}
BENCHMARK(BM_MeterUpdate)->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace

}  // namespace bench_device_meters_bench
