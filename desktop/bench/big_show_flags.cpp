// The UI-side cost of a big show's per-track writes, with the main window's status bar rendered
// over the store (its warning icons read every audio track's flags):
//   CueWritePerTrack/N      one write to each of N one-track cues (what an analysis result or the
//                           start of its count writes), then one render; should grow linearly
//   DevicePassFlags/N       a device pass that finds every one of N tracks' output gone: its flag
//                           writes and the render after them
//   AnalysisPassWarmCache/N every track of an N-cue show analysed with every file in the cache
//                           (the lookup answers at once from memory): start to the last count's end
// Release build; no display needed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../tests/state/all_cached_analysis.hpp"
#include "engine/state/analysis.hpp"
#include "engine/state/analysis_runner.hpp"
#include "engine/state/global_store.hpp"
#include "engine/state/playback_adapter.hpp"
#include "reactive/component.hpp"
#include "reactive/test_renderer.hpp"
#include "runtime/blocking_pool.hpp"
#include "ui/components/bottom_bar/bottom_bar.hpp"

namespace bench_big_show_flags {

namespace {

using namespace tolvane::engine;
using namespace tolvane::engine::state;
namespace bar = tolvane::ui::components::bottom_bar;

std::unique_ptr<AppStore> show(std::size_t cues) {
    GlobalStore initial;
    for (std::size_t i = 0; i < cues; ++i) {
        Cue cue;
        cue.id = "cue-" + std::to_string(i);
        Track track;
        track.id = "track-" + std::to_string(i);
        track.kind = AudioTrack{};
        track.audio()->path = "/media/take-" + std::to_string(i % 4) + ".wav";
        track.audio()->output = "out-A";
        cue.tracks.push_back(std::move(track));
        initial.project.cues.push_back(std::move(cue));
    }
    return std::make_unique<AppStore>(std::move(initial), Services{});
}

// The status bar over `store`, rendered once.
struct RenderedBar {
    runtime::BlockingPool pool{1};
    // The bar's task asks the renderer's executor for the pool at the first render.
    reactive::TestRenderer renderer;
    reactive::TestRenderer* r = &renderer;
    explicit RenderedBar(AppStore& store)
        : renderer(reactive::component(bar::bottom_bar, bar::BottomBarProps{&store, {}, {}, lister()}),
                   [this](reactive::VirtualDom&) { renderer.executor().set_blocking_pool(&pool); }) {
        renderer.render();
    }
    static std::shared_ptr<const timecode::InterfaceLister> lister() {
        return std::make_shared<const timecode::InterfaceLister>(
            [] { return std::optional<std::vector<timecode::AdapterAddress>>(std::vector<timecode::AdapterAddress>{}); });
    }
};

void CueWritePerTrack(benchmark::State& state) {
    const auto cues = static_cast<std::size_t>(state.range(0));
    auto store = show(cues);
    RenderedBar rendered(*store);
    std::uint64_t round = 0;
    for (auto _ : state) {
        ++round;
        for (std::size_t i = 0; i < cues; ++i) {
            store->cue(i).field(&Cue::tracks, cue_tracks_step).at(0).update([&](Track& t) {
                t.audio()->analysis_count = round % 2;
            });
        }
        rendered.r->render();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(CueWritePerTrack)->RangeMultiplier(2)->Range(1000, 8000)->Unit(benchmark::kMillisecond)->Complexity();

void DevicePassFlags(benchmark::State& state) {
    const auto cues = static_cast<std::size_t>(state.range(0));
    auto store = show(cues);
    RenderedBar rendered(*store);
    StorePlaybackView view(*store);
    bool lost = false;
    for (auto _ : state) {
        lost = !lost;
        std::vector<playback::TrackFlagsWrite> changes;
        changes.reserve(cues);
        for (const Cue& cue : store->cues().peek()) {
            changes.push_back({cue.id, cue.tracks[0].id,
                               {lost ? playback::RouteState::NoOutput : playback::RouteState::Direct, lost}});
        }
        view.write_track_flags(std::move(changes));
        rendered.r->render();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(DevicePassFlags)->RangeMultiplier(2)->Range(1000, 8000)->Unit(benchmark::kMillisecond)->Complexity();

void AnalysisPassWarmCache(benchmark::State& state) {
    const auto cues = static_cast<std::size_t>(state.range(0));
    // One pass: the benchmark runs one iteration, set up outside the timed loop.
    auto store = show(cues);
    RenderedBar rendered(*store);
    AnalysisRunner runner(*store, rendered.r->executor(), state_test::all_cached_analysis());
    store->services().start_analysis = [&runner](const TrackAnalysisStart& r) { runner.start(r); };
    for (auto _ : state) {
        start_installed_project_analyses(*store);
        rendered.r->render();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (store->peek().analysis_count != 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                state.SkipWithError("the analysis pass did not end within 10 minutes");
                break;
            }
            if (rendered.r->executor().run_ready() == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
            rendered.r->render();
        }
    }
    store->services().start_analysis = {};
}
BENCHMARK(AnalysisPassWarmCache)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

}  // namespace bench_big_show_flags
