// Timing of a large cue: 200 tracks of every kind with markers, sync clicks and click stops.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/cue_timing.hpp"

namespace bench_cue_timing {

namespace {

using namespace tolvane::engine;

// Ids as long as the record ids of a real show (36 characters, beyond the short-string buffer).
std::string id_of(std::size_t i) { return "3f2b8c1e-9a4d-4f6b-8c2d-" + std::to_string(100000000000 + i); }

// Tracks repeat in groups of five by i % 5: a click, a plain audio track, audio synced to that
// click, a go track, and audio started at a marker. The references reach across a group, so `n`
// should be a multiple of five; otherwise the last click can lack its partner track.
Cue large_cue(std::size_t n) {
    Cue cue;
    cue.trackcrossfade = core::Duration::from_millis(500);
    for (std::size_t i = 0; i < n; ++i) {
        Track track;
        track.id = id_of(i);
        switch (i % 5) {
            case 0: {
                ClickTrack click;
                click.beats = 16;
                // Click 5 gets marker 7, the 3 s marker of track 7, which in turn names click 5 as
                // its sync click.
                click.endmarker = static_cast<std::int32_t>(i + 2);  // a marker of the next audio track
                track.kind = click;
                track.trigger = Trigger::WithPreviousWithDelay;
                break;
            }
            case 3: {
                GoTrack go;
                go.mode = GoAction::Wait;
                go.startoverride = core::Duration::from_secs(1);
                track.kind = go;
                break;
            }
            default: {
                AudioTrack audio;
                SourceInfo info;
                info.samplerate = 48000;
                info.frames = 48000 * 30;
                audio.sourceinfo = info;
                for (std::int32_t m = 0; m < 4; ++m) {
                    // Track 1 gets markers 11 to 14 at 5, 10, 15 and 20 s, all inside the 30 s
                    // file.
                    audio.markers.push_back({static_cast<std::int32_t>(i) * 10 + m + 1, core::Duration::from_secs(5 + 5 * m)});
                }
                // Appended last though earliest, so the list is not in time order.
                audio.markers.push_back({static_cast<std::int32_t>(i), core::Duration::from_secs(3)});
                if (i % 5 == 2) {
                    audio.syncclick = id_of(i - 2);
                    audio.syncmarker = static_cast<std::int32_t>(i) * 10 + 1;
                    track.trigger = Trigger::SyncToClick;
                } else if (i % 5 == 4) {
                    track.trigger = Trigger::AtMarker;
                    // Track 4 waits for marker 12, the 10 s marker of track 1.
                    track.marker = static_cast<std::int32_t>(i - 3) * 10 + 2;
                }
                track.kind = std::move(audio);
            }
        }
        cue.tracks.push_back(std::move(track));
    }
    return cue;
}

void BM_CueTrackSchedule(benchmark::State& state) {
    // Built before the loop, so only the schedule is timed.
    const Cue cue = large_cue(static_cast<std::size_t>(state.range(0)));
    const TagTest all = [](const TrackTag&) { return true; };
    for (auto _ : state) {
        CueSchedule schedule = cue_track_schedule(cue, all);
        benchmark::DoNotOptimize(schedule);
    }
    // Counts tracks, so a rate that drops from 20 to 200 shows cost growing faster than the cue.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CueTrackSchedule)->Arg(20)->Arg(200);

void BM_CueWaveformOverview(benchmark::State& state) {
    Cue cue = large_cue(200);
    auto peaks = std::make_shared<WaveformPeaks>();
    // 3,000 peaks of 480 frames make 1,440,000 frames, the length given in each `SourceInfo`.
    peaks->peaks.assign(30 * 100, 0.5f);
    peaks->frames_per_peak = 480;
    peaks->sample_rate = 48000;
    for (Track& t : cue.tracks) {
        // Click and go tracks hold no audio and are passed over; the 120 audio tracks share one
        // peaks object.
        if (auto* a = t.audio()) a->peaks = peaks;
    }
    const TagTest all = [](const TrackTag&) { return true; };
    for (auto _ : state) {
        auto bins = cue_waveform_overview(cue, all);
        benchmark::DoNotOptimize(bins);
    }
}
BENCHMARK(BM_CueWaveformOverview);

}  // namespace

}  // namespace bench_cue_timing
