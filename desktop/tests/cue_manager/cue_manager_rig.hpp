#pragma once
// A cue manager on the store harness: a virtual clock for the monotonic time, a wall clock and a
// UTC offset the test sets, plays and looping retries recorded instead of played.
#include <string>
#include <utility>
#include <vector>

#include "engine/playback/cue_manager.hpp"
#include "engine/playback/track_state.hpp"
#include "live_track.hpp"
#include "state/state_harness.hpp"

namespace cue_manager_test {

using namespace state_test;
using namespace tolvane::engine::playback;
using core::Duration;
using namespace std::chrono_literals;

class RecordingPlays final : public CuePlays {
public:
    runtime::Task<void> play(std::size_t index, PlayMode mode) override {
        plays.emplace_back(index, mode);
        co_return;
    }
    runtime::Task<void> retry_looping(std::string cue_id) override {
        retries.push_back(std::move(cue_id));
        co_return;
    }
    std::vector<std::pair<std::size_t, PlayMode>> plays;
    std::vector<std::string> retries;
};

class RecordingTimecode final : public TimecodeStops {
public:
    void stop_cue_timecode(const std::string& source, const std::string& cue_id) override {
        stops.emplace_back(source, cue_id);
    }
    std::vector<std::pair<std::string, std::string>> stops;
};

struct Rig {
    Harness h;
    RecordingPlays plays;
    RecordingTimecode timecode;
    DeskStatusBoard desk;
    std::int64_t wall_ms = 1'700'000'000'000;
    std::int32_t utc_offset = 0;
    int snapshots = 0;
    CueManager manager{h.executor, parts()};

    CueManagerParts parts() {
        CueManagerParts p;
        p.store = h.store.get();
        p.plays = &plays;
        p.timecode = &timecode;
        p.time.monotonic = &h.clock;
        p.time.wall_ms = [this] { return wall_ms; };
        p.time.utc_offset = [this](std::int64_t) { return utc_offset; };
        p.desk = &desk;
        p.publish_snapshot = [this](state::AppStore&) { ++snapshots; };
        return p;
    }

    const LivePlayback& live() { return h.store->peek().live_playback; }
    void write_live(const std::function<void(LivePlayback&)>& change) {
        h.store->field(&GlobalStore::live_playback, StoreField::live_playback).update(change);
    }
    // Puts a cue into the live table, started now, with its tracks.
    void start_live(const std::string& cue_id, LiveCue cue) {
        cue.start_instant = h.clock.now();
        write_live([&](LivePlayback& t) {
            for (const auto& [track_id, track] : cue.tracks) t.track_cues[track_id] = cue_id;
            t.live_cues[cue_id] = cue;
        });
    }
    // A pass, then the tasks it spawned.
    void pass(bool snapshot_cycle = false) {
        manager.pass(snapshot_cycle);
        h.executor.run_ready();
    }
};

}  // namespace cue_manager_test
