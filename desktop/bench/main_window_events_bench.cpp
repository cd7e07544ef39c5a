// The main window's share of GO to sound: one OSC Go message taken by the event loop's dispatch
// to the call of the playback port (the number looked up, the play check, the store's play with
// its run-time marks), on the UI thread. The port here only records the moment it is called;
// the manager's own share is cue_play_bench's. Percentiles are the counters `median_us` and
// `p99_us`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/settings/settings_file.hpp"
#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/scope.hpp"
#include "reactive/store.hpp"
#include "runtime/executor.hpp"
#include "support/bench_desk.hpp"
#include "ui/windows/main/event_loop.hpp"
#include "../../core/bench/percentiles.hpp"

namespace bench_main_window_events_bench {

namespace {

using namespace tolvane::engine;
using Clock = std::chrono::steady_clock;
using tolvane::bench::percentile;

class TimedPort final : public state::PlaybackPort {
public:
    Clock::time_point called{};
    runtime::Task<void> schedule_cue_playback(state::AppStore&, state::PlayRequest) override {
        called = Clock::now();
        co_return;
    }
    runtime::Task<void> stop_cue(state::AppStore&, state::StopRequest) override { co_return; }
    runtime::Task<void> stop_all_cues(state::AppStore&, state::StopAllRequest) override { co_return; }
    runtime::Task<void> stop_track(state::AppStore&, state::TrackStopRequest) override { co_return; }
    runtime::Mutex& playback_lock() override { return lock; }
    runtime::Mutex lock;
};

using bench_desk::SilentWindow;

void BM_OscGoDispatchToPlaybackPort(benchmark::State& state) {
    runtime::UiExecutor executor;
    TimedPort port;
    auto window = std::make_shared<SilentWindow>();
    state::Services services;
    services.playback = &port;
    services.save_settings = [](const settings::Settings&) {};
    state::GlobalStore initial;
    initial.main_window_context = window;
    initial.settings.play_cue_min_interval_ms = 0;
    initial.settings.multiplay = true;
    const auto cue_count = static_cast<std::uint32_t>(state.range(0));
    for (std::uint32_t i = 0; i < cue_count; ++i) {
        Cue cue;
        cue.id = "cue-" + std::to_string(i);
        cue.number = i + 1;
        initial.project.cues.push_back(cue);
    }
    state::AppStore store(std::move(initial), std::move(services));
    reactive::Store<state::AlertStore> alerts;
    reactive::Scope scope(executor);
    const tolvane::ui::windows::main::EventLoopContext context{store, alerts.lens(), scope, {}};
    settings::control_devices_enabled_flag.store(true);

    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        // The last cue: the number lookup walks the whole list.
        PlaybackActionEvent go{playback_action::Go{cue_count}, executor.clock().now()};
        tolvane::ui::windows::main::dispatch_main_window_event(context, go, executor.clock().now());
        samples.push_back(std::chrono::duration<double, std::micro>(port.called - start).count());
        executor.run_ready();
    }
    state.counters["median_us"] = percentile(samples, 50);
    state.counters["p99_us"] = percentile(samples, 99);
}
BENCHMARK(BM_OscGoDispatchToPlaybackPort)->Arg(10)->Arg(500);

}  // namespace

}  // namespace bench_main_window_events_bench
