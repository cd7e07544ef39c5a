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
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "engine/cue.hpp"
#include "engine/devices.hpp"
#include "engine/events/main_window_event.hpp"
#include "engine/output.hpp"
#include "engine/playback/live_playback.hpp"
#include "engine/settings/settings.hpp"

namespace tolvane::engine::playback {

// What the outputs panel shows of an output's device; kept by the device manager.
struct OutputStatus {
    bool unavailable = false;
    std::uint32_t sample_rate = 0;
    std::string link_status;
    std::string sample_format;
    std::uint32_t buffer_dropouts = 0;
    std::uint32_t network_dropouts = 0;
    std::uint32_t disk_dropouts = 0;
    friend bool operator==(const OutputStatus&, const OutputStatus&) = default;
};

// Whether a track's output plays it: directly, only through the output's backup, or not at all.
enum class RouteState : std::uint8_t { Direct = 0, ViaBackup = 1, NoOutput = 2 };

struct TrackFlags {
    RouteState route_state = RouteState::Direct;
    bool file_missing = false;  // audio tracks
    friend bool operator==(const TrackFlags&, const TrackFlags&) = default;
};

// Orders (cue id, track id) keys and finds them by a pair of views, so that a walk over every
// track of a show looks its flags up without copying two texts per track.
struct TrackKeyLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
        using Views = std::pair<std::string_view, std::string_view>;
        return Views(a.first, a.second) < Views(b.first, b.second);
    }
};
using TrackFlagTable = std::map<std::pair<std::string, std::string>, TrackFlags, TrackKeyLess>;

// One track's new flags, as a pass hands them over.
struct TrackFlagsWrite {
    std::string cue_id;
    std::string track_id;
    TrackFlags flags;
};

// An output device present on the machine, as the device table lists it.
struct PresentDevice {
    std::string host;  // "WASAPI" or "ASIO"
    std::string id;    // the id text outputs store: "wasapi:<sink>", "asio:<JACK server>"
};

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

    // Device manager: the device table, and the runtime fields of outputs and tracks (written
    // only when they change).
    virtual std::vector<PresentDevice> present_output_devices() const = 0;
    virtual OutputStatus output_status(const std::string& output_id) const = 0;
    virtual void write_output_status(const std::string& output_id, const OutputStatus& status) = 0;
    virtual TrackFlags track_flags(const std::string& cue_id, const std::string& track_id) const = 0;
    // Every change of one pass in one write: a show of 20,000 tracks whose device went away is
    // one change for the views, not 20,000.
    virtual void write_track_flags(std::vector<TrackFlagsWrite> changes) = 0;
    // The project's timecode sources (the device manager's LTC lists).
    virtual std::vector<TimecodeSource> timecode_sources() const { return {}; }
};

// The audio-link peers seen less than 5 seconds ago.
class LinkPeers {
public:
    virtual ~LinkPeers() = default;
    virtual std::vector<std::string> recent_peers() = 0;
    // The show's outputs: the peers they name keep a place among the peers heard, however many
    // others announce themselves.
    virtual void keep_places_for(const std::vector<Output>& outputs) = 0;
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
    // Starts the timer task of a go or control track of `cue_id` that fires after `delay`; a go
    // track's message carries `at_once` (GoTrackEvent).
    virtual TimerTask start_track_timer(const std::string& cue_id, const Track& track, core::Duration delay,
                                        std::vector<GoStart> at_once) = 0;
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
