#pragma once
// The cue manager: the heartbeat of what already plays. Every 50 ms (plus the pass's own time)
// one pass on the UI thread brings the live playback table up to date, removes cues that have
// ended, starts the next iteration of a looping cue shortly before the running one ends, plays a
// looping cue again when it ended first (or waits for its output), runs the autoplay windows,
// mirrors whether the remote server runs, publishes the desk status for the audio link and, when
// needed, the remote state snapshot. Every fifth pass is a snapshot pass.
//
// A change of the live set between passes (a cue started or stopped, from any input) or of an
// output's volume (the desk's fader, the remote's slider) does not wait for the next pass: the
// manager hears every write to the live table and to the outputs and publishes the snapshot as
// soon as the UI thread has finished the work queued before it, once for all the changes made
// meanwhile, and the next pass then sees the set unchanged.
//
// It never starts a cue for the operator. Its own plays go to the playback manager with a play
// mode other than Operator; each play task carries the cue's id and looks its index up when it
// runs, so a cue moved or deleted in the meantime is never mistaken for another.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/playback/cue_progress.hpp"
#include "engine/playback/desk_status.hpp"
#include "engine/playback/playback_manager.hpp"
#include "engine/playback/playback_services.hpp"
#include "engine/state/global_store.hpp"
#include "runtime/executor.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::playback {

inline constexpr std::string_view cue_manager_log_target = "Tolvane::engine::playback::cue_manager";

// The plays the cue manager starts itself. The desk's are the playback manager's (ManagerPlays).
class CuePlays {
public:
    virtual ~CuePlays() = default;
    // Automatic: autoplay, a replay after the end. LoopRestart: the next iteration of a live cue.
    virtual runtime::Task<void> play(std::size_t index, PlayMode mode) = 0;
    // Waits for a looping cue's output to come back, then plays it (ends when the cue changed).
    virtual runtime::Task<void> retry_looping(std::string cue_id) = 0;
};

class ManagerPlays final : public CuePlays {
public:
    ManagerPlays(PlaybackManager& manager, PlaybackServices services);
    runtime::Task<void> play(std::size_t index, PlayMode mode) override;
    runtime::Task<void> retry_looping(std::string cue_id) override;

private:
    PlaybackManager& manager_;
    PlaybackServices services_;
};

// The desk's sense of time, one source for all three so tests set midnight and daylight saving
// without waiting.
struct DeskTime {
    runtime::Clock* monotonic = &runtime::SteadyClock::instance();
    std::function<std::int64_t()> wall_ms;                            // ms since 1970
    std::function<std::int32_t(std::int64_t unix_secs)> utc_offset;  // local minus UTC, seconds
};

struct CueManagerParts {
    state::AppStore* store = nullptr;
    CuePlays* plays = nullptr;
    TimecodeStops* timecode = nullptr;  // may be null: no clock to stop
    DeskTime time;
    DeskStatusBoard* desk = &desk_status_board();
    // Builds the remote state snapshot and publishes it (when the rebuild rule says so).
    std::function<void(state::AppStore&)> publish_snapshot;
};

class CueManager {
public:
    // Tasks are spawned on `executor` and end with the manager.
    CueManager(runtime::UiExecutor& executor, CueManagerParts parts);
    ~CueManager();
    CueManager(const CueManager&) = delete;
    CueManager& operator=(const CueManager&) = delete;

    // One pass, run to completion on the UI thread.
    void pass(bool snapshot_cycle);
    // The loop: a 50 ms one-shot wait, then a pass; every fifth is a snapshot pass. Never returns.
    runtime::Task<void> run();

    std::uint32_t cycles() const noexcept { return cycle_; }

private:
    class ChangeWatch;
    void spawn(runtime::Task<void> task);
    void write_progress(std::vector<CueProgress>& progress, bool changed);
    void play_later(std::string cue_id, PlayMode mode);
    void run_autoplay();
    void tell_cut_short_files();
    void mirror_server_running();
    void publish_desk_status();
    void maybe_publish_snapshot(bool triggered, bool digest_changed);
    void change_written();
    runtime::Task<void> publish_change();

    runtime::UiExecutor& executor_;
    CueManagerParts parts_;
    std::vector<runtime::JoinHandle<void>> tasks_;
    std::uint32_t cycle_ = 0;
    std::uint64_t digest_ = 0;
    std::uint64_t volumes_ = 0;  // output_volume_digest of the outputs at the last publish of a change
    std::optional<runtime::TimePoint> last_snapshot_;
    std::unique_ptr<ChangeWatch> change_watch_;
    runtime::JoinHandle<void> change_publish_;  // the publish of a change, while one is due
};

// The period between passes.
inline constexpr runtime::Duration cue_manager_period = std::chrono::milliseconds(50);

// An order-independent digest of the live cues (ids and start instants).
std::uint64_t live_set_digest(const LivePlayback& table);

// Stops a cue whose autoplay window is over through the store (with the settings' stop fade),
// unless its live entry is a track preview or it has left the list.
runtime::Task<void> stop_autoplay_cue(state::AppStore& store, std::string cue_id);

}  // namespace tolvane::engine::playback
