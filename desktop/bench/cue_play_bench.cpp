// GO to "cue playback scheduled": a cue of 16 audio tracks on two virtual devices, each play
// opening its 16 files (WAV) on the blocking pool, planning, routing and starting every track.
#include <benchmark/benchmark.h>

#include "../tests/playback/playback_rig.hpp"

namespace {

using namespace playback_test;

void BM_GoToScheduled16TracksTwoDevices(benchmark::State& state) {
    Rig rig;
    Device& a = rig.add_device("A");
    Device& b = rig.add_device("B");
    std::vector<engine::Track> tracks;
    for (int i = 0; i < 16; ++i) {
        tracks.push_back(rig.audio_track("t" + std::to_string(i), i % 2 ? "B" : "A", 5.0, engine::Trigger::ImmediateWithDelay,
                                         Duration::from_millis(100 * i)));
    }
    rig.add_cue("c1", std::move(tracks));
    for (auto _ : state) {
        auto handle = rig.executor().spawn(
            playback::schedule_cue_playback(rig.manager, rig.services, {}, 0, 0.0, playback::PlayMode::Operator));
        while (!handle.is_finished()) {
            if (rig.executor().run_ready() == 0) std::this_thread::yield();
        }
        state.PauseTiming();
        a.device->render(256);  // the mixers take the previous play's stops
        b.device->render(256);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GoToScheduled16TracksTwoDevices)->Unit(benchmark::kMillisecond);

}  // namespace
