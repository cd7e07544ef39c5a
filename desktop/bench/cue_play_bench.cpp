// GO to "cue playback scheduled": a cue of 16 audio tracks on two virtual devices. Once with
// every file (FLAC) opened on the blocking pool, once with the opens answered at once, which
// leaves the manager's own part: locks, plan, routing, the start of every track and the store.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "../tests/playback/playback_rig.hpp"
#include "engine/playback/feeder.hpp"

namespace bench_cue_play_bench {

namespace {

using namespace playback_test;

// A cue "c1" of 16 five-second tracks, alternately on devices A and B.
void add_sixteen_track_cue(Rig& rig, bool flac) {
    std::vector<engine::Track> tracks;
    for (int i = 0; i < 16; ++i) {
        engine::Track track = rig.audio_track("t" + std::to_string(i), i % 2 ? "B" : "A", 5.0,
                                              engine::Trigger::ImmediateWithDelay, Duration::from_millis(100 * i));
        if (flac) {
            auto& audio = std::get<engine::AudioTrack>(track.kind);
            const std::string wav = audio.path;
            audio.path = wav.substr(0, wav.size() - 3) + "flac";
            const std::string make = "ffmpeg -loglevel error -y -i " + wav + " " + audio.path;
            if (std::system(make.c_str()) != 0) std::abort();
        }
        tracks.push_back(std::move(track));
    }
    rig.add_cue("c1", std::move(tracks));
}

void go_repeatedly(benchmark::State& state, Rig& rig, Device& a, Device& b) {
    a.device->render(256);  // alive again after the slow set-up
    b.device->render(256);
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

void BM_GoToScheduled16FlacTracksTwoDevices(benchmark::State& state) {
    Rig rig;
    Device& a = rig.add_device("A");
    Device& b = rig.add_device("B");
    add_sixteen_track_cue(rig, true);
    go_repeatedly(state, rig, a, b);
    if (rig.store.live.live_cues.at("c1").tracks.at("t15").kind != playback::LiveTrackKind::Sounding) {
        state.SkipWithError("the tracks did not start");
    }
}
BENCHMARK(BM_GoToScheduled16FlacTracksTwoDevices)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GoToScheduled16TracksOpensAnsweredAtOnce(benchmark::State& state) {
    Rig rig;
    Device& a = rig.add_device("A");
    Device& b = rig.add_device("B");
    add_sixteen_track_cue(rig, false);
    rig.manager.open_track_file = [](const playback::TrackFileOpenJob& job) -> std::optional<playback::OpenedTrack> {
        playback::ClickSource silence;  // no sounds: silence of the track's length
        silence.samples_per_beat = 48000;
        silence.total = 5 * 48000;
        auto ring = std::make_shared<playback::SampleRing>(4096);
        auto feeder = std::make_unique<playback::TrackFeeder>(job.track_id, std::move(silence), std::nullopt, ring);
        return playback::OpenedTrack{std::move(feeder), std::move(ring), 1};
    };
    go_repeatedly(state, rig, a, b);
    if (rig.store.live.live_cues.at("c1").tracks.at("t15").kind != playback::LiveTrackKind::Sounding) {
        state.SkipWithError("the tracks did not start");
    }
}
BENCHMARK(BM_GoToScheduled16TracksOpensAnsweredAtOnce)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

}  // namespace bench_cue_play_bench
