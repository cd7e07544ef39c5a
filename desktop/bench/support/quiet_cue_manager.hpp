#pragma once
// The cue manager of the benchmarks that time its passes: cues that play for a day with sounding
// tracks, and the manager over a store that plays nothing, with a fixed wall clock at UTC and a
// desk status board of its own. UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/playback/cue_manager.hpp"
#include "engine/playback/track_state.hpp"
#include "engine/state/global_store.hpp"
#include "runtime/clock.hpp"
#include "runtime/executor.hpp"

namespace bench_desk {

// `cue` live in `initial` from the clock's now: 100,000 s long, with `tracks` sounding tracks
// "<cue id>-t<n>".
inline void add_live_cue(tolvane::engine::state::GlobalStore& initial, const tolvane::engine::Cue& cue, int tracks,
                         runtime::ManualClock& clock) {
    using namespace tolvane::engine::playback;
    LiveCue live;
    live.length = core::Duration::from_secs(100'000);
    live.start_instant = clock.now();
    for (int t = 0; t < tracks; ++t) {
        const std::string id = cue.id + "-t" + std::to_string(t);
        LiveTrack track;
        track.kind = LiveTrackKind::Sounding;
        track.shared = std::make_shared<TrackState>();
        track.length = core::Duration::from_secs(100'000);
        live.tracks[id] = track;
        initial.live_playback.track_cues[id] = cue.id;
    }
    initial.live_playback.live_cues[cue.id] = live;
}

class NoPlays final : public tolvane::engine::playback::CuePlays {
public:
    runtime::Task<void> play(std::size_t, tolvane::engine::playback::PlayMode) override { co_return; }
    runtime::Task<void> retry_looping(std::string) override { co_return; }
};

// The manager with what it points to, over a store of `initial` on the clock.
struct QuietCueManager {
    tolvane::engine::state::AppStore store;
    NoPlays plays;
    tolvane::engine::playback::DeskStatusBoard desk;
    tolvane::engine::playback::CueManager manager;

    QuietCueManager(runtime::UiExecutor& executor, tolvane::engine::state::GlobalStore initial,
                    runtime::ManualClock& clock)
        : store(std::move(initial), services_on(clock)), manager(executor, parts(clock)) {}

private:
    static tolvane::engine::state::Services services_on(runtime::ManualClock& clock) {
        tolvane::engine::state::Services services;
        services.clock = &clock;
        return services;
    }
    tolvane::engine::playback::CueManagerParts parts(runtime::ManualClock& clock) {
        tolvane::engine::playback::CueManagerParts made;
        made.store = &store;
        made.plays = &plays;
        made.time.monotonic = &clock;
        made.time.wall_ms = [] { return std::int64_t{1'700'000'000'000}; };
        made.time.utc_offset = [](std::int64_t) { return 0; };
        made.desk = &desk;
        return made;
    }
};

}  // namespace bench_desk
