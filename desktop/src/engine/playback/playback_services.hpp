#pragma once
// What the playback manager needs of the rest of the engine, as small interfaces so that play,
// stop and the device manager can run against test doubles:
//
//   PlaybackStore   the application store: the project's cues and outputs, the settings, the
//                   live playback table (read, and written through notifying writes), the
//                   notification list and the after-play reorder
//   TimecodeStops   stops the timecode clock that a cue runs
//   TimerStarter    starts the timer task of a go or control track
//
// Everything here is called on the UI thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/duration.hpp"
#include "engine/cue.hpp"
#include "engine/events/main_window_event.hpp"
#include "engine/output.hpp"
#include "engine/playback/live_playback.hpp"
#include "engine/settings/settings.hpp"

namespace tolvane::engine::playback {

class PlaybackStore {
public:
    virtual ~PlaybackStore() = default;
    virtual const std::vector<Cue>& cues() const = 0;
    virtual const std::vector<Output>& outputs() const = 0;
    virtual const settings::Settings& settings() const = 0;
    // Whether the project's tag `id` is active (tag conditions of tracks).
    virtual bool tag_active(const std::string& id) const = 0;
    virtual const LivePlayback& live_playback() const = 0;
    // One store write of the live playback table; the views are told when it returns.
    virtual void write_live_playback(const std::function<void(LivePlayback&)>& change) = 0;
    // Level 0 info, 1 warning, 2 error.
    virtual void push_notification(std::uint8_t level, std::string text) = 0;
    // Moves the tracks of a cue with `shuffleafterplay` that began to the back of its list.
    virtual void reorder_after_play(const std::string& cue_id, const LiveCue& entry) = 0;
};

class TimecodeStops {
public:
    virtual ~TimecodeStops() = default;
    // Stops the clock of `source` when `cue_id` owns it.
    virtual void stop_cue_timecode(const std::string& source, const std::string& cue_id) = 0;
};

class TimerStarter {
public:
    virtual ~TimerStarter() = default;
    // Starts the timer task of a go or control track of `cue_id` that fires after `delay`.
    virtual TimerTask start_track_timer(const std::string& cue_id, const Track& track, core::Duration delay) = 0;
};

// What play and stop are handed. `timecode` and `timers` may be null (nothing to stop or start).
struct PlaybackServices {
    PlaybackStore* store = nullptr;
    TimecodeStops* timecode = nullptr;
    TimerStarter* timers = nullptr;
    MainWindowSender* events = nullptr;
    // Wall clock, milliseconds since 1970.
    std::function<std::int64_t()> wall_ms;
};

}  // namespace tolvane::engine::playback
