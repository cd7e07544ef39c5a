#pragma once
// Tracks due more than a minute after a play's start point are not opened at play time: the play
// keeps their TrackState (already placed on the device's timeline), enters their key in
// `deferred_ids` and hands them to `open_deferred_track`, which opens the file about 60 s ahead
// and starts the track at its frame. A file that comes more than 50 ms late is re-opened further
// in (late + 0.5 s, at most three times) so the track joins the cue in step; a device that went
// away is waited for in 250 ms steps until the track would have ended; a stop removes the key and
// the task starts nothing.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/duration.hpp"
#include "engine/events/main_window_event.hpp"
#include "engine/playback/playback_manager.hpp"
#include "engine/settings/settings.hpp"
#include "runtime/clock.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::playback {

struct DeferredHalf {
    std::string device;
    std::shared_ptr<TrackState> track;
    std::uint64_t position = 0;      // file frame where reading was planned to start
    std::uint64_t multiplex_id = 0;  // of the device's multiplex when the start was planned
};

struct DeferredOpenJob {
    DeferredHalf main;
    std::string path;
    std::string display_name;
    std::optional<DeferredHalf> twin;
    runtime::TimePoint planned_start{};
    core::Duration decode_ahead;
    std::shared_ptr<std::atomic<bool>> already_reported = std::make_shared<std::atomic<bool>>(false);
    settings::BackupMode backup_mode = settings::BackupMode::Auto;
    core::Duration open_limit = core::Duration::from_secs(10);
    TrackFileOpener open_file;  // empty: the blocking pool
    FileRecord recorded;        // what the track's analysis recorded of its file
};

runtime::Task<void> open_deferred_track(PlaybackManager& manager, DeferredOpenJob job, runtime::TimePoint not_before,
                                        MainWindowSender* events);

// A file a pending track will need, checked right after the play; or the file of a track whose
// open failed at the play (`open_failed`).
struct MissingFileCheck {
    std::string path;
    std::string display_name;
    std::shared_ptr<std::atomic<bool>> already_reported;
    bool open_failed = false;
};

// Judges each file on the blocking pool (judge_audio_file: missing, not a regular file, not
// audio, no samples, ...); the ones that will not play are flagged as reported, logged and named
// with their reason in one notice to the main window and, given the manager, kept as its
// verdicts, with the device manager woken to show them as the tracks' file icons. A track whose
// open failed although its file now plays is named as one that could not start.
runtime::Task<void> report_missing_files(std::vector<MissingFileCheck> checks, MainWindowSender* events,
                                         PlaybackManager* manager = nullptr);

}  // namespace tolvane::engine::playback
