#pragma once
// PlaybackManager: the one piece of state that play, stop, the device manager, the routing
// rebuild, the output watchdog and the deferred opens share: the open multiplexes (one per
// device key), the tracks that have a hot spare on a second device, the tracks watched for the
// death of their device, the stop counters that let a play notice it was overtaken by a stop,
// and the stops a full command queue refused, to be sent again.
//
// Every field is used only while the playback lock is held; the lock is a fair async mutex, so
// holders are served in the order they asked and waiting never blocks a thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/eq.hpp"
#include "engine/playback/audio_multiplex.hpp"
#include "engine/playback/eq_tap.hpp"
#include "engine/playback/file_problems.hpp"
#include "engine/playback/ltc_lists.hpp"
#include "engine/playback/track_state.hpp"
#include "engine/playback/playback_task_thread.hpp"
#include "engine/playback/track_state_creation.hpp"
#include "runtime/clock.hpp"
#include "runtime/mutex.hpp"
#include "runtime/task.hpp"
#include "runtime/watch.hpp"

namespace tolvane::engine::playback {

inline constexpr std::string_view manager_log_target = "Tolvane::engine::playback::manager";

// One scheduled track with a muted (or, in Redundant mode, audible) twin on a backup device.
struct BackupPair {
    std::string primary_device;
    std::string backup_device;
    std::shared_ptr<TrackState> primary_track;
    std::shared_ptr<TrackState> backup_track;
    bool ramped = false;  // the twin has taken over
};

// One scheduled track that is stopped when its device dies, unless a BackupPair covers it.
struct GuardedTrack {
    bool known = false;  // the device was open when the track was registered
    std::uint64_t multiplex_id = 0;
    std::string device;
    std::weak_ptr<TrackState> track;
};

// A StopTrack that a full command queue refused: sent again by the next sweep until it is
// accepted, the track has finished or its multiplex is gone.
struct RefusedStop {
    std::string device;
    std::uint64_t multiplex_id = 0;
    StopTrack command;
    std::weak_ptr<TrackState> track;
};

// One output as a device's callback last accepted it.
struct DeliveredOutput {
    std::string output_id;
    std::uint64_t first_channel = 0;
    std::uint64_t channel_count = 2;
    const Equalizer* eq = nullptr;  // identity of the snapshot
    friend bool operator==(const DeliveredOutput&, const DeliveredOutput&) = default;
};

// What a device's callback last accepted of the routing (kept per device key).
struct DeliveredRouting {
    std::vector<DeliveredOutput> outputs;
    bool tap_delivered = false;
    const EqTap* tap = nullptr;
    std::vector<LtcOutputTarget> ltc_outputs;  // the generators the device last accepted
    std::vector<LtcInputTarget> ltc_inputs;    // the decoders last handed to its audio-link session
};

// The EQ editor's analysis tap: on every device, or on the one named.
struct AnalysisTap {
    std::optional<std::string> device;  // none: every device
    std::shared_ptr<EqTap> tap;
};

using MultiplexTable = std::map<std::string, std::unique_ptr<AudioMultiplex>, std::less<>>;

struct PlaybackManager {
    runtime::Mutex mutex;

    std::vector<BackupPair> backup_pairs;
    std::vector<GuardedTrack> guarded_tracks;
    MultiplexTable multiplexes;
    std::map<std::string, std::uint64_t, std::less<>> cue_stop_counts;
    std::map<std::string, DeliveredRouting, std::less<>> delivered_routing;
    std::map<std::string, std::shared_ptr<const Equalizer>, std::less<>> eq_snapshots;  // output id ->
    std::optional<AnalysisTap> analysis_tap;
    std::set<std::uint64_t> deferred_ids;
    std::uint64_t stop_all_count = 0;
    std::vector<RefusedStop> refused_stops;
    // Audio files judged by a play's report or the device manager's pass (file_problems.hpp).
    FileVerdicts file_verdicts;

    // Milliseconds on the clock the multiplexes stamp their callbacks with (liveness test).
    std::function<std::uint64_t()> clock_ms = ms_since_start;
    // Where retired multiplexes go; tests keep them to look at.
    std::function<void(std::vector<std::unique_ptr<AudioMultiplex>>)> retire = drop_multiplex_in_background;
    // How plays open track files; empty: on the blocking pool. A benchmark answers at once.
    TrackFileOpener open_track_file;
    // Where deferred opens and missing-file reports run; none: the playing task's executor.
    PlaybackTaskThread* tasks = nullptr;

    // Whether the device manager has opened what the outputs want: its loop clears it when it
    // starts (the main window also when the outputs' devices change) and sets it once a pass has
    // opened what the device lists offer, or after `outputs_ready_wait` of passes without any
    // list. So a GO in the first moments plays once its device is open instead of finding none.
    // Without a device loop plays never wait. Thread-safe of its own.
    runtime::watch::Sender<bool> outputs_ready = runtime::watch::channel(true).first;
    // Waits for the playback lock (fair, first come first served).
    auto lock() { return mutex.lock(); }
};

// How long a play waits, at most, for the outputs; a pass that waits for a hanging device stays
// within `device_open_timeout`, well under this.
inline constexpr runtime::Duration outputs_ready_wait = std::chrono::seconds(10);

// Completes once the outputs are ready (at once, usually), or after `outputs_ready_wait`.
runtime::Task<void> wait_for_outputs_ready(const PlaybackManager& manager);

// The process-wide manager, made on first use.
PlaybackManager& playback_manager();

// "TYPE-device": how outputs and open devices meet.
std::string device_key(std::string_view type, std::string_view device);

// The liveness test with the manager's clock (a stalled multiplex is marked failed).
bool multiplex_dead(const PlaybackManager& manager, const AudioMultiplex& multiplex);

// Stop counters as play sees them: (stop-alls that spared nothing, stops of this cue).
std::pair<std::uint64_t, std::uint64_t> stop_snapshot(const PlaybackManager& manager, const std::string& cue_id);

// Takes dead multiplexes out of the table and retires them in the background.
void sweep_dead_multiplexes(PlaybackManager& manager);

void register_guarded_track(PlaybackManager& manager, const std::string& device,
                            const std::shared_ptr<TrackState>& track);
void push_backup_pair(PlaybackManager& manager, BackupPair pair);

// Sends a StopTrack to one multiplex; a refused one goes to the retry list.
void send_stop_track(PlaybackManager& manager, const std::string& device, const AudioMultiplex& multiplex,
                     StopTrack command, const std::weak_ptr<TrackState>& track);
// Sends the refused stops again, dropping those accepted, finished or whose multiplex is gone.
void resend_refused_stops(PlaybackManager& manager);

// Closes every open device of that name (an audio-link peer that moved or was lost): its stream
// is told to stop, it leaves the table and is retired in the background, and what referred to it
// is swept as for a dead output. The caller holds the playback lock.
void close_link_devices(PlaybackManager& manager, std::string_view device);

// The output-failure sweep: twins take over from dead primaries, tracks on dead devices without
// a twin are stopped; refused stops are resent on the way.
void sweep_dead_outputs(PlaybackManager& manager);

// Runs the failure sweep every `period` (500 ms in the desk) for as long as the task lives.
runtime::Task<void> output_watchdog_task(PlaybackManager& manager, runtime::Duration period);

}  // namespace tolvane::engine::playback
