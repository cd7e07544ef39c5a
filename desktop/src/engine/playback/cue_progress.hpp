#pragma once
// One pass of the cue manager over the live playback table: each live cue's shown elapsed and
// remaining seconds, its tracks' progress, whether the next iteration of a looping cue is due and
// what to do once the cue has ended. Reads the table, never writes it; the cue manager writes
// what is reported, once per pass and only when something changed.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/duration.hpp"
#include "engine/playback/live_playback.hpp"
#include "runtime/clock.hpp"

namespace tolvane::engine::playback {

struct TrackProgress {
    std::string track_id;  // key in the cue's `tracks` ("#prev" included)
    core::Duration starts_in;
    core::Duration elapsed;
    core::Duration remaining;
    bool done = false;
    bool started = false;  // it has begun (kept once seen)
    friend bool operator==(const TrackProgress&, const TrackProgress&) = default;
};

// What the cue manager does with a looping cue once nothing of it plays any more.
enum class EndAction : std::uint8_t {
    None = 0,
    PlayAgain = 1,
    PlayWhenOutputBack = 2,  // the looping retry
};

struct CueProgress {
    std::string cue_id;
    std::vector<TrackProgress> tracks;  // only tracks whose values changed or that became done
    core::Duration elapsed;             // whole seconds
    core::Duration remaining;           // whole seconds
    bool active = false;                // a track still waits to start or plays
    bool loop_restart_due = false;
    EndAction end_action = EndAction::None;
};

// The moment of a pass: the monotonic instant and the wall clock in ms since 1970.
struct ProgressClock {
    runtime::TimePoint now{};
    std::int64_t wall_ms = 0;
};

// Track id -> whether its timer task has ended (an id missing here counts as ended).
using TimerCompletion = std::map<std::string, bool, std::less<>>;

// The progress of one live cue; `changed` is set when the cue's shown seconds differ from the
// stored ones or a track is reported.
CueProgress next_cue_progress(const std::string& cue_id, const LiveCue& cue, const ProgressClock& clock,
                              const TimerCompletion& timers, bool& changed);

// The remaining time at which a looping cue's next iteration is started: the crossfade plus this.
inline constexpr double loop_restart_lead_secs = 0.75;

}  // namespace tolvane::engine::playback
