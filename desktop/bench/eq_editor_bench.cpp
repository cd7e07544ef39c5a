// The EQ window's per-edit and per-tick work: the graph's response curves for eight bands on a
// window-sized graph (recomputed on every edit of a drag), and one spectrum tick (both tap rings
// drained, two 4096-point FFTs, 96 points each, two path texts) at 48 kHz with a tick's worth of
// new samples in each ring; and one drag edit of a playing track's EQ, stored and handed over.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/playback/eq_tap.hpp"
#include "engine/playback/live_playback.hpp"
#include "engine/playback/track_state.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/scope.hpp"
#include "runtime/executor.hpp"
#include "engine/playback/sample_ring.hpp"
#include "ui/components/eq_editor/eq_maths.hpp"
#include "ui/windows/eq/eq_apply.hpp"
#include "ui/windows/eq/eq_analyser.hpp"
#include "../../core/bench/percentiles.hpp"

namespace bench_eq_editor_bench {

namespace {

using namespace tolvane;

engine::Equalizer eight_bands() {
    engine::Equalizer eq;
    const engine::BandType types[] = {engine::BandType::LowCut, engine::BandType::LowShelf, engine::BandType::Peak,
                                      engine::BandType::Peak,   engine::BandType::Notch,    engine::BandType::Tilt,
                                      engine::BandType::HighShelf, engine::BandType::HighCut};
    float freq = 40.0f;
    for (const engine::BandType type : types) {
        engine::Band band;
        band.type = type;
        band.freq = freq;
        band.gain = 4.0f;
        band.slope = 24;
        eq.band.push_back(band);
        freq *= 2.2f;
    }
    return eq;
}

void BM_ResponsePathsEightBands(benchmark::State& state) {
    engine::Equalizer eq = eight_bands();
    float gain = 0;
    for (auto _ : state) {
        eq.band[2].gain = gain;  // a drag changes one band per edit
        gain = gain > 10 ? -10 : gain + 0.25f;
        auto paths = ui::components::eq_editor::response_paths(eq, 940, 400);
        benchmark::DoNotOptimize(paths);
    }
}
BENCHMARK(BM_ResponsePathsEightBands)->Unit(benchmark::kMicrosecond);

// Each tick is timed alone; the p99 of the ticks is reported as a counter.
void BM_SpectrumTick(benchmark::State& state) {
    engine::playback::SampleRing post(engine::playback::eq_tap_ring_values);
    engine::playback::SampleRing pre(engine::playback::eq_tap_ring_values);
    ui::windows::eq::SpectrumAnalyser post_analyser(48000);
    ui::windows::eq::SpectrumAnalyser pre_analyser(48000);
    std::vector<float> block(1584);  // 33 ms at 48 kHz
    std::vector<double> ticks;
    std::size_t phase = 0;
    for (auto _ : state) {
        for (float& s : block) {
            s = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(phase++) / 48000.0));
        }
        post.push(block);
        pre.push(block);
        const auto start = std::chrono::steady_clock::now();
        auto a = post_analyser.update(post);
        auto b = pre_analyser.update(pre);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        ticks.push_back(took.count() * 1e6);
    }
    if (!ticks.empty()) state.counters["p99_us"] = bench::percentile(ticks, 99);
}
BENCHMARK(BM_SpectrumTick)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One drag edit of a playing track's EQ through the window's applier: the store write and the
// hand-over to the playing instance, with 50 tracks playing in a show of 500 cues. p99 as a counter.
void BM_TrackEqDragEdit(benchmark::State& state) {
    runtime::UiExecutor executor;
    executor.bind_to_current_thread();
    reactive::Scope scope(executor);
    engine::state::AppStore store{engine::state::GlobalStore{}, engine::state::Services{}};
    std::vector<engine::Cue> cues;
    for (int c = 0; c < 500; ++c) {
        engine::Cue cue;
        cue.id = "cue-" + std::to_string(c);
        engine::Track track;
        track.id = "track-" + std::to_string(c);
        track.kind = engine::AudioTrack{};
        cue.tracks.push_back(track);
        cues.push_back(std::move(cue));
    }
    store.cues().write(std::move(cues));
    std::shared_ptr<engine::playback::TrackState> edited;
    store.field(&engine::state::GlobalStore::live_playback, engine::state::StoreField::live_playback)
        .update([&](engine::playback::LivePlayback& live) {
            for (int c = 0; c < 50; ++c) {
                auto shared = std::make_shared<engine::playback::TrackState>();
                engine::playback::LiveTrack row;
                row.kind = engine::playback::LiveTrackKind::Sounding;
                row.shared = shared;
                const std::string id = "track-" + std::to_string(c * 10);
                live.live_cues["cue-" + std::to_string(c * 10)].tracks[id] = row;
                live.track_cues[id] = "cue-" + std::to_string(c * 10);
                if (c == 25) edited = shared;
            }
        });
    auto applier = ui::windows::eq::make_eq_applier(store, ui::windows::eq::EqTarget::track("cue-250", "track-250"), scope);
    engine::Equalizer eq = eight_bands();
    std::vector<double> edits;
    float gain = 0;
    for (auto _ : state) {
        eq.band[2].gain = gain;
        gain = gain > 10 ? -10 : gain + 0.25f;
        const auto start = std::chrono::steady_clock::now();
        applier->apply(eq);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        edits.push_back(took.count() * 1e6);
    }
    benchmark::DoNotOptimize(edited->eq.load());
    if (!edits.empty()) state.counters["p99_us"] = bench::percentile(edits, 99);
}
BENCHMARK(BM_TrackEqDragEdit)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_eq_editor_bench
