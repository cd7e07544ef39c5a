/*
 * Opens the files of tracks whose opening was put off and starts them so that they still land on
 * their planned time. Main and backup files open without the playback lock. Each round then takes
 * the lock, checks that the id is still in `deferred_ids`, works out the start on the device as it
 * is now, and starts, waits for an output, or skips ahead and opens again. The id is erased under
 * the lock before a track starts or is skipped. A separate task judges a cue's files and reports
 * the bad ones.
 */
#include "engine/playback/deferred_open.hpp"

#include <cmath>

#include "core/log.hpp"
#include "core/debug_quote.hpp"
#include "engine/blocking_jobs.hpp"
#include "engine/playback/device_manager.hpp"
#include "engine/playback/file_problems.hpp"
#include "engine/playback/track_state_creation.hpp"
#include "runtime/executor.hpp"
#include "runtime/select.hpp"
#include "runtime/time.hpp"

namespace tolvane::engine::playback {

using core::log::kv;

namespace {

using Frames = std::uint64_t;
__extension__ typedef __int128 Wide;  // start frames may lie before frame 0 of a re-anchored device

runtime::TimePoint now() { return runtime::UiExecutor::current().clock().now(); }

// An end point of 0 means none is set, so the track runs to its full length.
Frames end_frame(const TrackState& state) { return state.end_point != 0 ? state.end_point : state.length; }

// This is 50 ms in frames, 2400 at 48000 Hz; a smaller delay is accepted rather than opening the
// file again.
Frames late_threshold(const TrackState& state) { return static_cast<Frames>(state.sample_rate * 0.05); }

// When `late_frames` is above 0, `start_frame` is the device's current frame and the planned one
// lies that far behind it.
struct Resolution {
    Frames start_frame = 0;
    Frames late_frames = 0;
};

// Finds the device frame where the data from `read_position` belongs. The result is empty when the
// device has no live multiplex or runs at another rate than the track, as frame counts would no
// longer match. `lateness` is the planned start minus now in seconds, so it turns negative once
// the start has passed.
std::optional<Resolution> resolve_deferred_start(const PlaybackManager& manager, double lateness,
                                                 const DeferredHalf& half, Frames read_position) {
    const auto it = manager.multiplexes.find(half.device);
    if (it == manager.multiplexes.end()) return std::nullopt;
    const AudioMultiplex& mux = *it->second;
    if (multiplex_dead(manager, mux) || mux.sample_rate != half.track->sample_rate) return std::nullopt;
    const auto current = static_cast<Wide>(mux.sample_clock->load());
    Wide start;
    // On the multiplex the track was planned for, `start_at` still counts on the same clock.
    // Another one has its own clock, so the start is derived from the time: current frame 12000
    // and lateness -0.5 at 48000 Hz give -12000, which is 24000 frames late.
    if (mux.serial == half.multiplex_id) {
        start = half.track->start_at;
    } else {
        const double shift = std::round(static_cast<double>(mux.sample_rate) * lateness);
        // Converting a double that is not finite or out of range to an integer is undefined, hence
        // the check and the clamp.
        start = current + (std::isfinite(shift) ? static_cast<Wide>(std::clamp(shift, -9e18, 9e18)) : 0);
    }
    // Skipping into the file moves the start by as many frames, so what is read still sounds at
    // its planned moment.
    if (read_position > half.position) start += read_position - half.position;
    if (start < current) return Resolution{static_cast<Frames>(current), static_cast<Frames>(current - start)};
    const auto top = static_cast<Wide>(~Frames{0});
    return Resolution{static_cast<Frames>(std::min(start, top)), 0};
}

void start_deferred_half(PlaybackManager& manager, const DeferredHalf& half, const Resolution& at,
                         PreparedTrack prepared) {
    half.track->start_at = at.start_frame;
    const auto it = manager.multiplexes.find(half.device);
    if (it == manager.multiplexes.end()) return;
    const AudioMultiplex& mux = *it->second;
    const Frames current = mux.sample_clock->load();
    const Frames rate = mux.sample_rate == 0 ? 1 : mux.sample_rate;
    const bool reanchored = mux.serial != half.multiplex_id;
    if (at.late_frames > 0) {
        TLOG_WARN(manager_log_target, "deferred audio track starts late", kv("track", half.track->track_id),
                  kv("late_ms", at.late_frames * 1000 / rate), kv("reanchored", reanchored));
    } else {
        TLOG_INFO(manager_log_target, "deferred audio track opened", kv("track", half.track->track_id),
                  kv("ahead_ms", at.start_frame > current ? (at.start_frame - current) * 1000 / rate : 0),
                  kv("reanchored", reanchored));
    }
    start_track_on_multiplex(mux, std::move(prepared));
}

void notify(MainWindowSender* events, std::string text) {
    if (events) events->send(NoticeEvent{2, std::move(text)});
}

// Call it without the lock and after the id has left `deferred_ids`. Setting `finished` lets the
// cue's progress count the track as done, so the cue does not stay active for it.
void skip_deferred_track(const DeferredOpenJob& job, MainWindowSender* events, std::string_view reason) {
    TLOG_ERROR(manager_log_target, "deferred audio track skipped", kv("track", job.main.track->track_id),
               kv("path", job.path), kv("reason", reason));
    job.main.track->twin.store(nullptr);
    job.main.track->finished.store(1);
    // The text itself is compared, so the file case must be passed in exactly these words; any
    // other reason is announced as an output problem.
    if (reason == "file did not open") {
        if (!job.already_reported->load()) notify(events, "Audio track could not start: " + job.display_name);
    } else {
        notify(events, "Audio output unavailable, track skipped: " + job.display_name);
    }
}

TrackOpenRequest deferred_request(const DeferredOpenJob& job, const DeferredHalf& half, Frames read_position) {
    return {job.path, std::nullopt, job.decode_ahead, half.track, read_position, job.open_file, job.recorded};
}

// Two attempts, each under the open limit.
runtime::Task<std::optional<PreparedTrack>> open_deferred_file(const DeferredOpenJob& job, const DeferredHalf& half,
                                                               Frames read_position) {
    for (int attempt = 1; attempt <= 2; ++attempt) {
        auto outcome = co_await runtime::timeout(job.open_limit.to_chrono(),
                                                 spawn_track_state_creation(deferred_request(job, half, read_position)));
        // The outer optional is empty on a timeout, the inner one when the file failed to open.
        if (outcome && *outcome) co_return std::move(**outcome);
        if (outcome) {
            TLOG_WARN(manager_log_target, "deferred audio file failed to open", kv("track", half.track->track_id),
                      kv("path", job.path), kv("attempt", attempt));
        } else {
            TLOG_WARN(manager_log_target, "deferred audio file open timed out", kv("track", half.track->track_id),
                      kv("path", job.path), kv("attempt", attempt));
        }
    }
    co_return std::nullopt;
}

void set_read_position(TrackState& state, Frames position) {
    state.first_sample = position;
    state.position.store(position);
}

}  // namespace

runtime::Task<void> open_deferred_track(PlaybackManager& manager, DeferredOpenJob job, runtime::TimePoint not_before,
                                        MainWindowSender* events) {
    co_await runtime::sleep_until(not_before);
    const bool has_twin = job.twin.has_value();
    Frames main_read = job.main.position;
    Frames twin_read = has_twin ? job.twin->position : 0;

    // The twin opens alongside the main file, so the wait is the longer of the two and not their
    // sum. Its task refers to `job` in this coroutine's frame and therefore must be awaited before
    // any return.
    auto twin_open = has_twin ? std::optional(runtime::UiExecutor::current().spawn(open_deferred_file(job, *job.twin, twin_read)))
                              : std::nullopt;
    std::optional<PreparedTrack> main = co_await open_deferred_file(job, job.main, main_read);
    std::optional<PreparedTrack> twin;
    if (twin_open) {
        if (auto r = co_await *twin_open) twin = std::move(*r);
    }

    const TrackState& main_state = *job.main.track;
    const Frames span = end_frame(main_state) > job.main.position ? end_frame(main_state) - job.main.position : 0;
    const double rate = main_state.sample_rate == 0 ? 1.0 : main_state.sample_rate;
    // The moment the track would have played out: 480000 frames at 48000 Hz give 10 s past the
    // planned start. After that, waiting for an output is pointless.
    const runtime::TimePoint wait_deadline =
        job.planned_start + std::chrono::duration_cast<runtime::Duration>(std::chrono::duration<double>(span / rate));
    unsigned catch_ups = 0;

    for (;;) {
        auto guard = co_await manager.lock();
        const std::uint64_t key = job.main.track->id;
        // Asked anew in each round, since a stop can take the lock while files open or the wait
        // runs.
        if (!manager.deferred_ids.contains(key)) co_return;  // stopped
        const double lateness = std::chrono::duration<double>(job.planned_start - now()).count();
        const auto main_at = resolve_deferred_start(manager, lateness, job.main, main_read);
        // A twin whose file did not open is treated like no twin at all.
        const auto twin_at = has_twin && twin ? resolve_deferred_start(manager, lateness, *job.twin, twin_read) : std::nullopt;

        bool main_usable = main_at && main;
        bool main_late = false, twin_late = false;
        if (twin_at) {
            main_late = main_usable && main_at->late_frames > late_threshold(main_state);
            twin_late = twin_at->late_frames > late_threshold(*job.twin->track);
        } else if (main_at) {
            if (!main) {
                manager.deferred_ids.erase(key);
                guard.unlock();
                skip_deferred_track(job, events, "file did not open");
                co_return;
            }
            main_late = main_at->late_frames > late_threshold(main_state);
        } else {
            // Neither half has a usable output here. An opened track asks again every 250 ms, with
            // the lock released so that stops and device changes can get in, until its playing
            // time is over.
            std::string_view reason;
            if (!main) reason = "file did not open";
            else if (now() >= wait_deadline) reason = "output unavailable";
            if (!reason.empty()) {
                manager.deferred_ids.erase(key);
                guard.unlock();
                skip_deferred_track(job, events, reason);
                co_return;
            }
            guard.unlock();
            co_await runtime::sleep(std::chrono::milliseconds(250));
            continue;
        }

        // After three catch-ups the track starts at the device's current frame even if it is still
        // late, so a slow disk cannot keep it seeking forever.
        if ((main_late || twin_late) && catch_ups < 3) {
            ++catch_ups;
            // Half a second is added to cover the new open: 9600 frames late at 48000 Hz skips
            // 33600, which puts the start 24000 frames ahead of the clock.
            if (main_late) main_read += main_at->late_frames + static_cast<Frames>(main_state.sample_rate * 0.5);
            if (twin_late) twin_read += twin_at->late_frames + static_cast<Frames>(job.twin->track->sample_rate * 0.5);
            // The end is checked on the main half when it is usable, otherwise on the twin that
            // would play in its place.
            const bool on_twin = has_twin && !main_usable;
            const Frames read = on_twin ? twin_read : main_read;
            if (read >= end_frame(on_twin ? *job.twin->track : main_state)) {
                manager.deferred_ids.erase(key);
                guard.unlock();
                skip_deferred_track(job, events, "its time passed while the output was away");
                co_return;
            }
            guard.unlock();
            TLOG_INFO(manager_log_target, "deferred audio track opened late; seeking ahead", kv("track", main_state.track_id),
                      kv("main_late", main_late ? main_at->late_frames : 0), kv("twin_late", twin_late ? twin_at->late_frames : 0),
                      kv("catch_ups", catch_ups));
            std::optional<runtime::JoinHandle<std::optional<PreparedTrack>>> twin_again;
            // Should this open fail, `twin` stays empty and the next round goes on with the main
            // half alone.
            if (twin_late) {
                set_read_position(*job.twin->track, twin_read);
                twin.reset();
                twin_again.emplace(runtime::UiExecutor::current().spawn(open_deferred_file(job, *job.twin, twin_read)));
            }
            if (main_late) {
                set_read_position(*job.main.track, main_read);
                main.reset();
                main = co_await open_deferred_file(job, job.main, main_read);
            }
            if (twin_again) {
                if (auto r = co_await *twin_again) twin = std::move(*r);
            }
            continue;
        }

        // The erase and the start share one hold of the lock, so no stop can fall between them;
        // from here on a stop reaches the track through the multiplex commands.
        manager.deferred_ids.erase(key);
        bool twin_started = false;
        if (twin && twin_at) {
            // Only beside a usable main track does the Auto twin begin silent and on standby;
            // alone it keeps its volume.
            if (main_usable && job.backup_mode == settings::BackupMode::Auto) {
                twin->track_state->standby.store(1);
                twin->current_volume = 0.0;
            }
            start_deferred_half(manager, *job.twin, *twin_at, std::move(*twin));
            // A separate flag is needed because `twin` still holds a value after being moved from.
            twin_started = true;
        }
        if (main_usable) {
            start_deferred_half(manager, job.main, *main_at, std::move(*main));
            register_guarded_track(manager, job.main.device, job.main.track);
            if (twin_started) {
                push_backup_pair(manager, {job.main.device, job.twin->device, job.main.track, job.twin->track, false});
            } else {
                // No pair is formed, so the main track must not go on pointing to a twin that
                // never started.
                job.main.track->twin.store(nullptr);
            }
        } else if (twin_started) {
            TLOG_WARN(manager_log_target, "primary output gone or its file did not open, playing the backup track",
                      kv("track", main_state.track_id));
            push_backup_pair(manager, {job.main.device, job.twin->device, job.main.track, job.twin->track, true});
        }
        co_return;
    }
}

namespace {

// Carries the position in the list instead of the check, so the caller can look it up in its own
// copy, which has the same order.
struct JudgedCheck {
    std::size_t check = 0;
    FileVerdict verdict;
};

struct OpenCueFilesJob {
    std::vector<MissingFileCheck> checks;
    std::vector<JudgedCheck> operator()() const {
        std::vector<JudgedCheck> failed;
        for (std::size_t i = 0; i < checks.size(); ++i) {
            FileVerdict verdict = judge_audio_file(checks[i].path);
            // A file that judges well still counts if its open had failed; its verdict then has no
            // problem text and the report says "could not start".
            if (!verdict.problem && !checks[i].open_failed) continue;
            checks[i].already_reported->store(true);
            failed.push_back({i, std::move(verdict)});
        }
        return failed;
    }
};

// Made outside the coroutine: g++ 12 mis-moves a coroutine's parameters into the job.
OpenCueFilesJob open_cue_files_job(std::vector<MissingFileCheck>& checks) { return OpenCueFilesJob{std::move(checks)}; }

}  // namespace

runtime::Task<void> report_missing_files(std::vector<MissingFileCheck> checks, MainWindowSender* events,
                                         PlaybackManager* manager) {
    const std::vector<MissingFileCheck> kept = checks;  // the job takes its own copy
    const auto failed = co_await run_blocking(open_cue_files_job(checks));
    if (!failed || failed->empty()) co_return;
    std::string listed = "[", joined;
    for (const auto& [index, verdict] : *failed) {
        const MissingFileCheck& check = kept[index];
        const std::string entry =
            file_problem_entry(check.display_name, check.path, verdict.problem.value_or("could not start"));
        listed += (listed.size() > 1 ? ", " : "") + core::debug_quoted(entry);
        joined += (joined.empty() ? "" : ", ") + entry;
    }
    listed += "]";
    TLOG_WARN(manager_log_target, "audio files of a playing cue are missing or unreadable", kv("tracks", listed));
    notify(events, "Missing or unreadable, will be skipped: " + joined);
    if (!manager) co_return;
    {
        auto guard = co_await manager->lock();
        for (const auto& [index, verdict] : *failed) {
            // Verdicts are stored by path and only with a problem, so a failed open of a file
            // judged good leaves no entry.
            if (verdict.problem) manager->file_verdicts[kept[index].path] = verdict;
        }
    }
    device_wake().notify();  // its pass, on the UI thread, shows the verdicts as file icons
}

}  // namespace tolvane::engine::playback
