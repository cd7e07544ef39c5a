// Batch edit applied to a whole show: 1,000 cues of 4 analysed audio tracks each, all picked, with
// three fields (output, volume, fade-in) and two actions (trim silence, reset EQ) set, on a real
// store whose playing-track updates go to a stand-in; each run starts from the unedited show (not
// timed). Goal: under 50 ms (counter `goal_ms`). Run it in the release build.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/state/state_harness.hpp"
#include "engine/project/ops/batch_edit.hpp"
#include "support/numbered_cue.hpp"

namespace bench_batch_edit_apply {

namespace {

using namespace tolvane::engine;
using project_ops::BatchEditForm;

std::vector<Cue> show() {
    std::vector<Cue> cues;
    for (int c = 0; c < 1000; ++c) {
        Cue cue = bench_desk::numbered_cue(c);
        for (int t = 0; t < 4; ++t) {
            Track track;
            track.id = cue.id + "-" + std::to_string(t);
            track.name = "Stem " + std::to_string(t);
            AudioTrack audio;
            audio.path = "/shows/tour/audio/" + track.id + ".wav";
            audio.output = "out-main";
            audio.eq.band.resize(3);
            SourceInfo info;
            info.loudness = -20;
            info.samplerate = 48000;
            info.frames = 48000 * 180;
            info.soundstart = core::Duration::from_millis(120);
            info.soundend = core::Duration::from_secs(179);
            audio.sourceinfo = info;
            track.kind = std::move(audio);
            cue.tracks.push_back(std::move(track));
        }
        cues.push_back(std::move(cue));
    }
    return cues;
}

void BM_BatchApplyWholeShow(benchmark::State& state) {
    state_test::Harness h;
    h.store->services().set_live_track_volume = [](const std::string&, double) {};
    const std::vector<Cue> unedited = show();
    project_ops::PickedCueIds picked;
    for (const Cue& c : unedited) picked.insert(c.id);
    const BatchEditForm form{.output = "out-2", .volume = -6.0, .fade_in = core::Duration::from_secs(2),
                             .trim_silence = true, .reset_eq = true};
    for (auto _ : state) {
        state.PauseTiming();
        h.set_cues(unedited);
        state.ResumeTiming();
        project_ops::apply_batch_edit(*h.store, form, picked);
        benchmark::DoNotOptimize(h.store->peek().project.cues.back().tracks.back());
    }
    state.counters["goal_ms"] = 50;
}
BENCHMARK(BM_BatchApplyWholeShow)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

}  // namespace bench_batch_edit_apply
