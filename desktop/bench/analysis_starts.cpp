// Starting the analyses of a whole show, as an open or a new show does: a request for each of
// the show's `n` audio tracks (four a cue, or all in one cue) handed to the analysis runner in one
// turn of the UI thread, then the turn that runs each request's first step (it counts itself on
// its cue and track, then waits for one of the two permits). The cost per track should not grow
// with the show or the cue (the complexity fit says how it grows).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>

#include "../tests/state/state_harness.hpp"
#include "engine/state/analysis_runner.hpp"

namespace bench_analysis_starts {

namespace {

using namespace tolvane::engine;

// Ids as the desk makes them: 36 characters.
std::string record_id(char kind, std::size_t n) {
    char text[64];
    std::snprintf(text, sizeof text, "%c%07zx-1d7b-4c0e-9a55-3f3f9b2d7c11", kind, n % 0x10000000);
    return text;
}

void analysis_starts(benchmark::State& state, std::size_t tracks_per_cue) {
    state_test::Harness h;
    const auto n = static_cast<std::size_t>(state.range(0));
    if (tracks_per_cue == 0) tracks_per_cue = n;
    std::vector<Cue> cues;
    std::vector<state::TrackAnalysisStart> requests;
    for (std::size_t c = 0; c < n / tracks_per_cue; ++c) {
        Cue cue = state_test::make_cue(record_id('c', c));
        for (std::size_t t = 0; t < tracks_per_cue; ++t) {
            Track track;
            track.id = record_id('t', tracks_per_cue * c + t);
            AudioTrack audio;
            audio.path = "/shows/tour/Audio/" + track.id + ".wav";
            state::TrackAnalysisStart request;
            request.cue_id = cue.id;
            request.track_id = track.id;
            request.path = audio.path;
            request.cue_index = c;  // as the open makes them
            request.track_index = t;
            requests.push_back(request);
            track.kind = std::move(audio);
            cue.tracks.push_back(std::move(track));
        }
        cues.push_back(std::move(cue));
    }
    h.set_cues(cues);
    // The work never comes back here: the requests past the first two wait for a permit.
    const state::AnalysisWork work{
        [](const analytics::cache::LookupRequest&, runtime::oneshot::Sender<analytics::LookupOutcome>) {},
        [](const analytics::AnalysisRequest&, runtime::oneshot::Sender<analytics::AnalysisOutcome>) {}};
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<state::AnalysisRunner> runner(std::in_place, *h, h.executor, work);
        state.ResumeTiming();
        for (const auto& request : requests) runner->start(request);
        h.executor.run_ready();
        state.PauseTiming();
        runner.reset();
        h.executor.run_ready();
        h.set_cues(cues);
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

void BM_AnalysisStartsOfAShow(benchmark::State& state) { analysis_starts(state, 4); }
BENCHMARK(BM_AnalysisStartsOfAShow)->RangeMultiplier(4)->Range(1250, 20000)->Unit(benchmark::kMillisecond)->Complexity();

// One cue holding all `n` tracks.
void BM_AnalysisStartsOfOneLargeCue(benchmark::State& state) { analysis_starts(state, 0); }
BENCHMARK(BM_AnalysisStartsOfOneLargeCue)
    ->RangeMultiplier(4)
    ->Range(1250, 20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

}  // namespace bench_analysis_starts
