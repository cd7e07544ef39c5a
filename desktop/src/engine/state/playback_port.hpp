#pragma once
// What the application store asks of the playback manager: play one cue, stop one cue, stop
// every cue, stop one track of a cue, and the one lock that serialises the manager's operations
// (the store takes it around its stops and its stop-all; the manager takes it inside its own
// operations).
//
// Every call runs on the UI thread, from a task of the UI runtime.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/duration.hpp"
#include "engine/events/main_window_event.hpp"
#include "engine/fade_curve.hpp"
#include "engine/playback/live_playback.hpp"
#include "runtime/mutex.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::state {

class AppStore;

struct FadeIn {
    core::Duration duration;
    FadeCurve curve = FadeCurve::Linear;
};

struct PlayRequest {
    std::size_t index = 0;     // position in the project's cues; the manager rejects a bad one
    double position = 0.0;     // fraction of the cue's length; clamped by the manager
    std::optional<std::size_t> preview_track;  // play this track alone
    std::optional<FadeIn> fade_in;             // overrides the tracks' own fade-ins
    playback::PlayMode mode = playback::PlayMode::Operator;
    // The cue the request was made for. The port looks it up again once it holds the playback
    // lock, so a cue inserted or deleted while the request waited cannot shift it onto another
    // cue; a cue that is gone by then is not played. Empty: `index` as given.
    std::string cue_id;
    // The go-track plays that led to this one at the same moment of the show (GoTrackEvent::at_once);
    // empty for every other request.
    std::vector<GoStart> at_once;
};

struct StopRequest {
    std::size_t index = 0;
    std::optional<core::Duration> fade;  // none: the stop_fade_out_time setting
    std::optional<FadeCurve> curve;      // none: the stop_fade_curve setting
    bool update_store = true;            // write the store after the stop
    // As in PlayRequest: looked up again under the lock; a cue that is gone is not stopped.
    std::string cue_id;
};

struct StopAllRequest {
    std::optional<core::Duration> fade;  // none: the stop_fade_out_time setting
    bool include_locked = true;          // cues protected from stop-all stop too
};

// One track of a cue, wherever it plays: under "{track}#prev" (the previous iteration of a
// crossfaded loop) and under "{track}" (its play within the cue, or its preview: a preview is an
// entry of its cue with `track_preview`).
struct TrackStopRequest {
    std::string cue_id;
    std::string track_id;
    std::optional<core::Duration> fade;  // none: the stop_fade_out_time setting
    std::optional<FadeCurve> curve;      // none: the stop_fade_curve setting
};

class PlaybackPort {
public:
    virtual ~PlaybackPort() = default;
    // Completes when the cue is scheduled; playback failures are the manager's to log.
    virtual runtime::Task<void> schedule_cue_playback(AppStore& store, PlayRequest request) = 0;
    // Called with playback_lock() held; completes without waiting for the fade.
    virtual runtime::Task<void> stop_cue(AppStore& store, StopRequest request) = 0;
    // Called with playback_lock() held; completes when every cue has been told to stop.
    virtual runtime::Task<void> stop_all_cues(AppStore& store, StopAllRequest request) = 0;
    // Called with playback_lock() held: both keys of the track leave the live table (timers
    // aborted) and what sounds fades out on every device. Completes without waiting for the
    // fade; the rest of the cue plays on.
    virtual runtime::Task<void> stop_track(AppStore& store, TrackStopRequest request) = 0;
    virtual runtime::Mutex& playback_lock() = 0;
};

}  // namespace tolvane::engine::state
