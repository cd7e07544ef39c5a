// The cue manager's work per pass and the remote snapshot:
//   BM_CueManagerPass/0   one pass with 20 live cues of 10 sounding tracks each, nothing changed
//   BM_CueManagerPass/1   the same, every cue's shown seconds changed (the table is written)
//   BM_RemoteSnapshot/0   building and publishing the snapshot of a 1,000-cue show (4 tracks each)
//   BM_RemoteSnapshot/1   the same with a 100 MB text in its first cue (`snapshot_bytes` says how
//                         much of it each pass builds and publishes)
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/playback/cue_manager.hpp"
#include "engine/playback/track_state.hpp"
#include "runtime/clock.hpp"
#include "server/remote_publishing.hpp"

#include "support/quiet_cue_manager.hpp"

namespace bench_cue_manager_bench {

namespace {

using namespace tolvane::engine;
using namespace tolvane::engine::playback;
using core::Duration;

Track audio_track(std::string id, double seconds) {
    Track track;
    track.id = std::move(id);
    AudioTrack audio;
    SourceInfo info;
    info.samplerate = 48000;
    info.frames = static_cast<std::uint64_t>(seconds * 48000);
    audio.sourceinfo = info;
    track.kind = audio;
    return track;
}

void BM_CueManagerPass(benchmark::State& bench) {
    const bool seconds_change = bench.range(0) != 0;
    runtime::ManualClock clock;
    runtime::UiExecutor executor(clock);
    state::GlobalStore initial;
    for (int c = 0; c < 20; ++c) {
        Cue cue;
        cue.id = "cue-" + std::to_string(c);
        cue.name = "Cue " + std::to_string(c);
        bench_desk::add_live_cue(initial, cue, 10, clock);
        initial.project.cues.push_back(std::move(cue));
    }
    bench_desk::QuietCueManager quiet(executor, std::move(initial), clock);
    CueManager& manager = quiet.manager;
    manager.pass(false);
    for (auto _ : bench) {
        if (seconds_change) clock.advance(std::chrono::seconds(1));
        manager.pass(false);
    }
}

void BM_RemoteSnapshot(benchmark::State& bench) {
    runtime::ManualClock clock;
    state::GlobalStore initial;
    for (int c = 0; c < 1000; ++c) {
        Cue cue;
        cue.id = "cue-" + std::to_string(c);
        cue.name = "Cue \"" + std::to_string(c) + "\"";
        cue.number = static_cast<std::uint32_t>(c + 1);
        for (int t = 0; t < 4; ++t) cue.tracks.push_back(audio_track(cue.id + "-t" + std::to_string(t), 10.0 + t));
        initial.project.cues.push_back(std::move(cue));
    }
    if (bench.range(0) != 0) initial.project.cues[0].text = std::string(100'000'000, 't');
    for (int c = 0; c < 20; ++c) {
        LiveCue live;
        live.length = Duration::from_secs(60);
        live.started_at_ms = 1'700'000'000'000;
        initial.live_playback.live_cues["cue-" + std::to_string(c * 50)] = live;
    }
    auto [tx, rx] = runtime::watch::channel(std::string("{}"));
    initial.remote.snapshot = std::make_shared<runtime::watch::Sender<std::string>>(std::move(tx));
    state::Services services;
    services.clock = &clock;
    state::AppStore store(std::move(initial), services);
    DeskTime time;
    time.monotonic = &clock;
    time.wall_ms = [] { return std::int64_t{1'700'000'000'000}; };
    time.utc_offset = [](std::int64_t) { return 3600; };
    for (auto _ : bench) {
        // A new selection every time, so every build is published.
        store.field(&state::GlobalStore::go_select_seq, state::StoreField::go_select_seq).update([](std::uint64_t& n) {
            ++n;
        });
        benchmark::DoNotOptimize(tolvane::server::publish_remote_snapshot(store, time));
    }
    bench.counters["snapshot_bytes"] = static_cast<double>(rx.borrow().size());
}

BENCHMARK(BM_CueManagerPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoteSnapshot)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_cue_manager_bench
