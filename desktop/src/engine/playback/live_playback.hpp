#pragma once
// LivePlayback: the table of what plays, kept in the application store on the UI thread. Play
// creates a cue's entry after its tracks were handed to their multiplexes; stop removes it; the
// cue manager refreshes the shown times on every pass and removes cues that have ended. Every
// view of playback (rows, pads, editors, the web remote) and the live edits read it.
//
// One record serves the scheduler and the cue manager: the scheduler fills the timing and the
// anchors, the cue manager the shown times and `started`. A cue that loops with a crossfade plays
// its next iteration while the previous one still sounds: the previous iteration's track rows
// (and its unfinished timer tasks) are carried under "{track id}#prev".
//
// Only the UI thread touches the table; `TrackState` objects inside it are shared with the audio
// callback and are changed only through their live fields.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/duration.hpp"
#include "runtime/clock.hpp"
#include "runtime/executor.hpp"

namespace tolvane::engine::playback {

struct TrackState;

// Why a play was started. Numeric values are what peers and logs see.
enum class PlayMode : std::uint8_t {
    Operator = 0,     // a GO by hand through the store
    Automatic = 1,    // started by the cue manager: autoplay, replay after the end, looping retry
    LoopRestart = 2,  // the next iteration of a looping cue that is still live
};

enum class LiveTrackKind : std::uint64_t {
    Sounding = 0,         // an audio or click track; `shared` is set
    Timer = 1,            // a go or control track, run by its task in `timer_tasks`
    SkippedNoOutput = 2,  // its output was unavailable, or its file open timed out
    SkippedNoFile = 3,    // its file did not open
    Skipped = 4,          // finished before the requested start point, or otherwise not played
};

// Where a cue began on one device: every track of the cue on that device is placed relative to
// this frame, so their relative timing is exact to the sample.
struct DeviceAnchor {
    std::uint64_t frame = 0;         // the device's frame counter at the cue's `start_position`
    std::uint64_t multiplex_id = 0;  // stream id of the multiplex the anchor belongs to
};

struct LiveTrack {
    LiveTrackKind kind = LiveTrackKind::Skipped;
    std::shared_ptr<TrackState> shared;  // Sounding only
    core::Duration start;                // from the moment the cue began (start_instant + start_latency)
    core::Duration length;               // playing length
    core::Duration scheduled_start;      // start as scheduled (after the start position was applied)
    core::Duration scheduled_end;        // end as scheduled
    core::Duration starts_in;            // whole seconds; zero once begun (cue manager)
    core::Duration elapsed;              // whole seconds; `length` once done (cue manager)
    core::Duration remaining;            // whole seconds; zero once done (cue manager)
    core::Duration offset;               // position in the track at which playback began
    std::int64_t started_at_ms = 0;      // wall clock of the track's position zero, ms since 1970
    bool done = false;                   // ended or skipped
    bool started = false;                // the cue manager saw it begin (read by the after-play reorder)
};

// What a looping replay carries over from the iteration before it.
struct LoopContext {
    core::Duration period;                       // previous length minus its crossfade
    runtime::TimePoint next_start{};             // instant at which the new iteration starts
    core::Duration start_position;               // the previous iteration's start position
    std::map<std::string, DeviceAnchor> device_anchors;
    std::map<std::string, LiveTrack> tracks;     // rows still sounding (no "#prev", kinds 0 and 1)
};

// A seek's own anchor, answered to the rows instead of the playback's until `deadline`: the page's
// fill jumps to the sought position at once instead of when the cue manager's next pass has moved
// the playback there. `tracks` holds the states of tracks at the sought position (by track id);
// a track without one is answered from its own state.
struct SeekAnchor {
    std::uint64_t start_ms = 0;     // wall clock of the timeline's position zero, ms since 1970
    std::uint64_t duration_ms = 0;  // the length the fill runs over
    runtime::TimePoint deadline{};  // on the store's clock (Services::clock)
    std::map<std::string, LiveTrack> tracks;
};

struct LiveCue {
    core::Duration length;                 // as scheduled (plus the origin shift of a replay)
    runtime::TimePoint start_instant{};    // the timeline stands at `start_position` here
    core::Duration elapsed;                // whole seconds, shown; cue manager
    core::Duration remaining;              // whole seconds, shown; cue manager
    core::Duration start_position;         // where on the cue's timeline playback began
    core::Duration crossfade;              // overlap with the next iteration of a looping cue
    core::Duration prev_shift;             // loop replay: period minus previous start position
    core::Duration start_latency;          // scheduling time plus start lead; zero for a loop restart
    std::int64_t prev_started_at_ms = 0;   // started-at of the previous iteration
    std::optional<core::Duration> prev_length;
    std::optional<LoopContext> loop_context;
    std::map<std::string, LiveTrack> tracks;              // "#prev" rows included
    std::map<std::string, DeviceAnchor> device_anchors;   // device key -> anchor (scheduler only)
    std::int64_t started_at_ms = 0;        // wall clock of timeline position zero, never below 0
    bool looping = false;                  // cleared by the go action Stop Loop
    bool loop_restart_fired = false;       // set once per iteration by the cue manager
    bool automatic = false;                // not a GO through the store
    bool track_preview = false;            // a single track of the cue plays on its own
    std::optional<SeekAnchor> seek_anchor;  // set by a seek; in force until its deadline
};

// A go or control track's timer. Shared so the table stays copyable; the task is aborted when the
// last handle goes (stop removes the entry, so the action never runs).
using TimerTask = std::shared_ptr<runtime::JoinHandle<void>>;

struct LivePlayback {
    std::map<std::string, LiveCue> live_cues;       // cue id -> entry
    std::map<std::string, std::string> track_cues;  // track id -> cue id
    std::map<std::string, TimerTask> timer_tasks;   // track id -> timer task
};

}  // namespace tolvane::engine::playback
