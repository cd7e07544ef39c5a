/*
 * Takes one cue from its index in the list to a running entry in the live table. The play first
 * makes the stops it calls for, then plans the cue, routes its tracks, opens their files all at
 * once without the manager lock, and takes the lock again to place everything on the devices'
 * sample clocks. Tracks due much later go to opening tasks, and go and control tracks to timers.
 * Each wait lets the list change or a stop come in, so the cue is known by its id and a stop
 * snapshot is compared before anything starts.
 */
#include "engine/playback/cue_play.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/log.hpp"
#include "core/log_limit.hpp"
#include "engine/events/cue_numbers.hpp"
#include "engine/playback/cue_progress.hpp"
#include "engine/playback/cue_stop.hpp"
#include "engine/playback/deferred_open.hpp"
#include "engine/playback/live_table.hpp"
#include "engine/playback/output_routing.hpp"
#include "engine/playback/play_plan.hpp"
#include "engine/playback/source_wait.hpp"
#include "engine/playback/track_preparation.hpp"
#include "platform/queued_output.hpp"
#include "runtime/executor.hpp"

namespace tolvane::engine::playback {

using core::Duration;
using core::log::kv;

namespace {

// Reads the UI executor's clock, so the instants taken here can be compared with each other and
// with the start instants in the live table.
runtime::TimePoint now() { return runtime::UiExecutor::current().clock().now(); }

// Time left until an instant, zero once it has passed. A loop restart that comes late therefore
// gets a wait of zero and starts from the device's current frame.
Duration until(runtime::TimePoint instant) {
    const auto at = now();
    return instant > at ? Duration::from_chrono(instant - at) : Duration{};
}

// Frame sums stop at the largest value instead of wrapping. With b = 10 and a five below the
// maximum, a is greater than maximum - 10, so the result is the maximum; a wrapped sum would place
// the track in the distant past.
std::uint64_t saturating_frames_add(std::uint64_t a, std::uint64_t b) {
    return a > ~std::uint64_t{0} - b ? ~std::uint64_t{0} : a + b;
}

// The loop context a replay carries over from the iteration still live.
std::optional<LoopContext> loop_context_of(const LiveCue& previous) {
    LoopContext context;
    // Successive iterations start one period apart, which is the length less the overlap: a 10 s
    // cue with a 2 s crossfade repeats every 8 s.
    context.period = previous.length.saturating_sub(previous.crossfade);
    const Duration lead = previous.start_latency.saturating_add(context.period);
    // The next start is counted from the previous instant, not from now, so lateness does not add
    // up. With a latency of 0.1 s, a period of 8 s and a start at 3 s, it falls 5.1 s after the
    // previous start instant. A cue begun at 9 s is already past its lead of 8.1 s, so the
    // previous instant is used, which makes the restart immediate.
    context.next_start = lead >= previous.start_position
                             ? previous.start_instant + lead.saturating_sub(previous.start_position).to_chrono()
                             : previous.start_instant;
    context.start_position = previous.start_position;
    context.device_anchors = previous.device_anchors;
    for (const auto& [id, row] : previous.tracks) {
        // Rows marked "#prev" belong to the iteration before this one. Leaving them out keeps one
        // earlier generation and stops the suffix from piling up on the ids.
        if (id.ends_with("#prev")) continue;
        // Rows of the other kinds, such as skipped tracks, have nothing running that the next
        // iteration must keep listed.
        if (row.kind != LiveTrackKind::Sounding && row.kind != LiveTrackKind::Timer) continue;
        context.tracks.emplace(id, row);
    }
    return context;
}

// The fade of the automatic stop-all: the first go track that stops all cues with a fade.
StopFade automatic_stop_fade(const Cue& cue, const PlaybackStore& store, bool whole_cue) {
    // The play of a single track takes no fade from its cue's go tracks, so the default StopFade
    // applies.
    if (!whole_cue) return {};
    for (const Track& track : cue.tracks) {
        const auto* go = track.go();
        if (!go || (go->mode != GoAction::StopAllCues && go->mode != GoAction::StopAllCuesBefore)) continue;
        if (go->fadeoverride.is_zero()) continue;
        // Each tag must be in the state the track asks for, active or inactive. A track without
        // tags passes, since all_of is true for an empty range.
        const bool tags_hold = std::all_of(track.tags.begin(), track.tags.end(), [&](const TrackTag& tag) {
            return store.tag_active(tag.id) == tag.requiresactive;
        });
        if (!tags_hold) continue;
        return {go->fadeoverride, go->fadecurve};
    }
    return {};
}

// Carries the previous iteration's anchors into a replay (devices still open only).
void carry_anchors(const PlaybackManager& manager, LiveCue& entry, const LoopContext& context) {
    for (const auto& [device, anchor] : context.device_anchors) {
        // A device that is no longer open is passed over here; anchor_on makes a new anchor if the
        // play uses it after all.
        const auto it = manager.multiplexes.find(device);
        if (it == manager.multiplexes.end()) continue;
        const AudioMultiplex& mux = *it->second;
        const std::uint64_t current = mux.sample_clock->load();
        // Counting in frames from the old anchor keeps the iterations aligned to the sample,
        // whatever the timing of this task. An anchor at 48000 with a shift of 8 s at 48 kHz gives
        // 48000 + 384000 = 432000.
        std::uint64_t frame = saturating_frames_add(anchor.frame, duration_to_samples(entry.prev_shift, mux.sample_rate));
        // The comparison keeps the unsigned subtraction from wrapping while the device has run for
        // less than a second.
        const std::uint64_t one_second_ago = current > mux.sample_rate ? current - mux.sample_rate : 0;
        // Another serial means the device's multiplex was replaced, so the old frame counts on a
        // different clock. That frame, or one more than a second behind, is replaced by the
        // current frame plus the time left until the next start.
        if (mux.serial != anchor.multiplex_id || frame < one_second_ago) {
            frame = saturating_frames_add(current, duration_to_samples(until(context.next_start), mux.sample_rate));
        }
        entry.device_anchors[device] = DeviceAnchor{frame, mux.serial};
    }
}

// The cue's anchor frame on a device, made on first use.
std::uint64_t anchor_on(LiveCue& entry, const std::string& device, const AudioMultiplex& mux) {
    // The first track on a device fixes the frame and later ones reuse it. Reading the clock again
    // for each track would shift them against each other by however far the device ran in between.
    if (const auto it = entry.device_anchors.find(device); it != entry.device_anchors.end()) return it->second.frame;
    std::uint64_t frame = mux.sample_clock->load();
    if (entry.loop_context) {
        // A restart prepared ahead of time must wait for its turn: 0.5 s before the next start at
        // 48 kHz, the anchor lies 24000 frames ahead of the clock.
        frame = saturating_frames_add(frame, duration_to_samples(until(entry.loop_context->next_start), mux.sample_rate));
    }
    entry.device_anchors[device] = DeviceAnchor{frame, mux.serial};
    return frame;
}

// A track whose file is open, waiting for the lock to be started. The plan pointer leads into the
// play's CuePlan, which must outlive the entry.
struct StartEntry {
    PreparedTrack prepared;
    std::string device;
    std::optional<std::string> twin_of;  // a backup twin: its primary's device
    const TrackPlan* plan = nullptr;
};

// A track whose file is opened later. The twin stays null when there is no deferred backup with a
// device to play it on.
struct PendingTrack {
    std::shared_ptr<TrackState> primary;
    std::string device;
    std::shared_ptr<TrackState> twin;
    std::string twin_device;
    const TrackPlan* plan = nullptr;
};

// A skipped track's row, kept aside until the live entry is filled.
struct Outcome {
    LiveTrack row;
    std::string track_id;
};

// The plan's start counts from the point where the play begins, while the cue's start time is
// moved back by that point, so both are added. A GO at 100000 ms from 5 s gives a cue start of
// 95000; a track planned at 2 s gets 95000 + 5000 + 2000 = 102000, two seconds after the GO.
LiveTrack row_for(const TrackPlan& plan, LiveTrackKind kind, std::int64_t cue_started_ms, const LiveCue& entry) {
    LiveTrack row;
    row.kind = kind;
    row.start = plan.start;
    row.length = plan.length;
    row.scheduled_start = plan.start;
    row.scheduled_end = plan.start.saturating_add(plan.length);
    row.started_at_ms = cue_started_ms + static_cast<std::int64_t>(entry.start_position.saturating_add(plan.start).as_millis());
    // A skipped track is done from the outset, as nothing will run that could finish it later.
    row.done = kind == LiveTrackKind::SkippedNoFile || kind == LiveTrackKind::SkippedNoOutput;
    return row;
}

// Places a deferred track on its device's timeline and hands it to its opening task.
void hand_over_pending(PlaybackManager& manager, LiveCue& entry, PendingTrack& pending, settings::BackupMode backup_mode,
                       Duration decode_ahead, std::vector<MissingFileCheck>& missing_checks, MainWindowSender* events) {
    const Track& track = pending.plan->track;
    const auto it = manager.multiplexes.find(pending.device);
    if (it == manager.multiplexes.end()) {
        TLOG_ERROR(manager_log_target, "multiplex gone before track start; track dropped", kv("track", track.id),
                   kv("multiplex", pending.device));
        return;
    }
    // The state may be changed only while this is its one owner. The test has to come before the
    // job and the live row take their own references, which raise the count.
    if (pending.primary.use_count() != 1) {
        TLOG_ERROR(manager_log_target, "deferred entry unexpectedly shared; skipping", kv("track", track.id));
        return;
    }
    const AudioMultiplex& mux = *it->second;
    TrackState& state = *pending.primary;
    // Until here start_at is an offset from the start of the play; adding the anchor turns it into
    // a frame of this device. An offset of 90 s at 48 kHz is 4320000, so with an anchor of 1000000
    // the track starts at 5320000.
    state.start_at = saturating_frames_add(state.start_at, anchor_on(entry, pending.device, mux));

    DeferredOpenJob job;
    job.main = {pending.device, pending.primary, state.first_sample, mux.serial};
    if (pending.twin) {
        // If the twin's device has gone, the main track is still handed over, without a backup.
        if (const auto twin_mux = manager.multiplexes.find(pending.twin_device); twin_mux != manager.multiplexes.end()) {
            pending.twin->start_at =
                saturating_frames_add(pending.twin->start_at, anchor_on(entry, pending.twin_device, *twin_mux->second));
            // Both halves share one id, and the primary holds its twin, before the opening task
            // gets either of them.
            pending.twin->id = state.id;
            state.twin.store(pending.twin);
            job.twin = DeferredHalf{pending.twin_device, pending.twin, pending.twin->first_sample, twin_mux->second->serial};
        }
    }
    LiveTrack row = row_for(*pending.plan, LiveTrackKind::Sounding, entry.started_at_ms, entry);
    row.shared = pending.primary;
    entry.tracks[track.id] = std::move(row);
    manager.deferred_ids.insert(state.id);

    const runtime::TimePoint at = now();
    const std::uint64_t current = mux.sample_clock->load();
    const double rate = mux.sample_rate == 0 ? 1.0 : mux.sample_rate;
    // Frames are turned back into a wait on the executor's clock, zero if the start has passed.
    // With the clock at 1000000 and the start at 5320000, 4320000 / 48000 gives 90 s.
    const double due_in = state.start_at > current ? static_cast<double>(state.start_at - current) / rate : 0.0;
    job.planned_start = at + std::chrono::duration_cast<runtime::Duration>(std::chrono::duration<double>(due_in));
    const Duration next_iteration = entry.loop_context ? until(entry.loop_context->next_start) : Duration{};
    // The file is opened defer_horizon ahead of the track's start, or at once when the start is
    // nearer than that. For a loop, the wait until the next iteration comes on top.
    const runtime::TimePoint not_before =
        at + next_iteration.saturating_add(pending.plan->start.saturating_sub(defer_horizon)).to_chrono();
    const auto* audio = track.audio();
    job.path = audio ? audio->path : std::string();
    if (audio) job.recorded = FileRecord{audio->analysed_as, audio->checksum};
    job.display_name = track.name;
    job.decode_ahead = decode_ahead;
    job.backup_mode = backup_mode;
    job.open_file = manager.open_track_file;
    if (audio && !audio->sourceinfo) missing_checks.push_back({job.path, job.display_name, job.already_reported, false});
    spawn_manager_task(manager, open_deferred_track(manager, std::move(job), not_before, events));
}

}  // namespace

// Runs on the UI thread and suspends at each co_await, so an index or a reference into the cue
// list holds only until the next one. Services and scope are taken by value because they must live
// as long as the coroutine; the manager is a reference and must outlive it.
runtime::Task<void> schedule_cue_playback(PlaybackManager& manager, PlaybackServices services, PlayScope scope,
                                          std::size_t index, double position, PlayMode origin) {
    PlaybackStore& store = *services.store;
    position = clamp_position(position);
    if (index >= store.cues().size()) {
        TLOG_ERROR(manager_log_target, "cue not found", kv("index", index));
        co_return;
    }
    const std::string cue_id = store.cues()[index].id;
    // Only a LoopRestart joins a running iteration. An Automatic replay makes the same stops as an
    // operator's GO.
    const bool loop_again = origin == PlayMode::LoopRestart;
    // Until the play is set up, a stop of the cue still acts: inputs must not drop it.
    const StartingCue starting(store.cues()[index].number);

    // Just after the desk started (or the outputs' devices changed) a device may still be opening:
    // the play waits for the device manager's pass rather than find no device and play nothing.
    // A stop given meanwhile wins, as it wins over a play whose files are opening.
    if (!manager.outputs_ready.borrow()) {
        std::pair<std::uint64_t, std::uint64_t> before;
        {
            // The lock is held just for reading the snapshot. Holding it through the wait would
            // keep out the very stops the comparison afterwards looks for.
            auto guard = co_await manager.lock();
            before = stop_snapshot(manager, cue_id);
        }
        co_await wait_for_outputs_ready(manager);
        auto guard = co_await manager.lock();
        if (stop_snapshot(manager, cue_id) != before) {
            TLOG_INFO(manager_log_target, "stop came while the outputs opened; play dropped", kv("cue", cue_id));
            co_return;
        }
    }

    std::optional<LoopContext> loop_context;
    if (loop_again) {
        // If the iteration has already left the live table there is no context, and the play
        // starts from now without an overlap. It still makes no stops, as these depend on
        // loop_again.
        if (const auto it = store.live_playback().live_cues.find(cue_id); it != store.live_playback().live_cues.end()) {
            loop_context = loop_context_of(it->second);
        }
    }

    std::pair<std::uint64_t, std::uint64_t> snapshot;
    {
        auto guard = co_await manager.lock();
        // The list may have changed while the lock was awaited: the cue is found again by its id,
        // so the stops below never hit the cue that took its place.
        const auto found = cue_index(store, cue_id);
        if (!found) {
            TLOG_INFO(manager_log_target, "cue removed during scheduling; play dropped", kv("cue", cue_id));
            co_return;
        }
        index = *found;
        sweep_dead_multiplexes(manager);
        sweep_dead_outputs(manager);
        const bool from_inside = position > 0.0;
        // A loop restart stops nothing, because the running iteration has to sound on through the
        // crossfade.
        if (!loop_again) {
            // With multiplay, other cues go on and only this cue's earlier play is stopped.
            // Without it, all cues are stopped, with the fade taken from this cue's go tracks.
            if (store.settings().multiplay) {
                stop_cue(manager, services, index, {}, from_inside);
            } else {
                const Cue& cue = store.cues()[index];
                const StopFade fade = automatic_stop_fade(cue, store, !scope.single_track);
                stop_all_cues(manager, services, fade, false,
                              from_inside ? std::optional<std::string>(cue_id) : std::nullopt);
                stop_cue(manager, services, index, fade, from_inside);
            }
        }
        // Taken after the stops above, so that the play does not mistake its own stops for one
        // that overtook it.
        snapshot = stop_snapshot(manager, cue_id);
    }

    if (index >= store.cues().size()) {
        TLOG_ERROR(manager_log_target, "cue not found", kv("index", index));
        co_return;
    }
    if (store.cues()[index].id != cue_id) {
        TLOG_INFO(manager_log_target, "cue list changed during scheduling; play dropped", kv("index", index),
                  kv("cue", cue_id));
        co_return;
    }
    // The same rule as in automatic_stop_fade, handed to the planning and to the wait for sources
    // so that both pick the same tracks.
    const TagTest tag_test = [&store](const TrackTag& tag) { return store.tag_active(tag.id) == tag.requiresactive; };
    // A track whose analysis is replacing its source information cannot be placed yet: the play
    // waits for it (after the stops, as it waits for its files to open) and plans the cue whole.
    std::vector<std::string> sourceless;
    if (!tracks_awaiting_source(store.cues()[index], scope.single_track, tag_test).empty()) {
        // The lock is not held during this wait. A stop given meanwhile is noticed later, when the
        // snapshot is compared before the start.
        sourceless = co_await wait_for_sources(store, cue_id, scope.single_track, tag_test);
        const auto found = cue_index(store, cue_id);
        if (!found) {
            TLOG_INFO(manager_log_target, "cue removed during scheduling; play dropped", kv("cue", cue_id));
            co_return;
        }
        index = *found;
    }
    // A copy, like the settings below: edits made while the files open do not change a play that
    // is already planned.
    const Cue cue = store.cues()[index];
    const auto& settings = store.settings();
    const auto decode_ahead = settings.decode_ahead_time;
    const auto crossfade_curve = settings.crossfade_curve;
    const auto backup_mode = settings.backup_mode;

    const CuePlan plan = plan_cue(cue, {scope.single_track, position, loop_again, loop_context.has_value()}, tag_test);
    // The stops have been made by now, but no live entry is written for a cue with nothing to
    // play.
    if (plan.nothing_to_play) co_return;

    const runtime::TimePoint scheduled_at = now();
    const std::int64_t wall = services.wall_ms ? services.wall_ms() : 0;
    LiveCue entry;
    entry.length = plan.play_length.saturating_add(plan.origin_shift);
    // A restart is dated at its planned instant, not at the moment this task ran, so the next
    // period is counted from the right place.
    entry.start_instant = loop_context ? loop_context->next_start : scheduled_at;
    entry.start_position = plan.start_offset;
    entry.crossfade = plan.loop_overlap;
    // The distance from the previous anchor to the new one. With a period of 8 s and a previous
    // start at 3 s, only 5 s were left to play, so carry_anchors moves the frame by 5 s.
    if (loop_context) entry.prev_shift = loop_context->period.saturating_sub(loop_context->start_position);
    // The wall time at which position zero would have played: a GO at 100000 ms from 5 s gives
    // 95000. It is held at zero when there is no wall clock.
    entry.started_at_ms = std::max<std::int64_t>(0, wall - static_cast<std::int64_t>(plan.start_offset.as_millis()));
    entry.looping = cue.loop;
    entry.automatic = origin != PlayMode::Operator;
    entry.track_preview = scope.single_track.has_value();
    entry.loop_context = loop_context;
    for (const auto& [id, row] : plan.passed) entry.tracks.emplace(id, row);

    // Routing, under the lock.
    std::vector<std::optional<TrackRoute>> routes(plan.plans.size());
    {
        auto guard = co_await manager.lock();
        for (std::size_t i = 0; i < plan.plans.size(); ++i) {
            const Track& track = plan.plans[i].track;
            // Routes, opens and results all share the index of plan.plans. An empty route for an
            // audio or click track means that no output was available.
            if (track.audio() || track.click()) routes[i] = route_track_to_output(track, manager, store);
        }
    }

    // Every open at once, without the lock.
    PreparationSettings prep;
    prep.single_track = scope.single_track.has_value();
    prep.decode_ahead = decode_ahead;
    prep.fade_in_override = scope.fade_in_override;
    prep.crossfade_curve = crossfade_curve;
    prep.open_file = manager.open_track_file;
    for (const TrackPlan& p : plan.plans) {
        // The first audio track seeds the minimum and later ones can only lower it: starts of 4, 1
        // and 7 s give 4, 1 and 1.
        if (p.track.audio()) prep.earliest_audio_start = std::min(prep.earliest_audio_start.value_or(p.start), p.start);
    }
    std::vector<std::optional<runtime::JoinHandle<std::optional<TrackStartPair>>>> opens(plan.plans.size());
    for (std::size_t i = 0; i < plan.plans.size(); ++i) {
        const Track& track = plan.plans[i].track;
        if (!track.audio() && !track.click()) continue;
        // All opens are spawned before the first is awaited, so the wait is about as long as the
        // slowest one: 200, 50 and 300 ms take some 300, not 550. The plan and the routes stay in
        // this coroutine's frame until every open has been awaited.
        opens[i].emplace(runtime::UiExecutor::current().spawn(prepare_track_pair(prep, plan.plans[i], routes[i], &store)));
    }
    std::vector<std::optional<TrackStartPair>> results(plan.plans.size());
    for (std::size_t i = 0; i < plan.plans.size(); ++i) {
        if (!opens[i]) continue;
        if (auto r = co_await *opens[i]) results[i] = std::move(*r);
    }

    // Sorting the results.
    std::vector<const TrackPlan*> timers;
    std::vector<StartEntry> starts;
    std::vector<Outcome> failures;
    std::vector<MissingFileCheck> failed_opens;
    std::vector<PendingTrack> pendings;
    std::vector<std::string> unlisted;  // tracks whose output the show does not list
    for (std::size_t i = 0; i < plan.plans.size(); ++i) {
        const TrackPlan& p = plan.plans[i];
        if (!p.track.audio() && !p.track.click()) {
            timers.push_back(&p);
            continue;
        }
        // (An if, not a conditional: g++ 12 mishandles class-type temporaries of a conditional
        // inside coroutines.)
        TrackStartPair pair;
        if (results[i]) pair = std::move(*results[i]);
        // A source that never came is a preparation that ran out of time; the wait told it.
        if (std::find(sourceless.begin(), sourceless.end(), p.track.id) != sourceless.end()) pair.open_timed_out = true;
        auto* primary = std::get_if<PreparedTrack>(&pair.primary);
        auto* twin = std::get_if<PreparedTrack>(&pair.twin);
        if (!primary && std::holds_alternative<std::monostate>(pair.primary)) {
            // The backup takes the primary's place here: with no twin_of it is started and given a
            // live row like any primary.
            if (routes[i] && routes[i]->twin && twin) {
                TLOG_WARN(manager_log_target, "primary file did not open, playing the backup track", kv("track", p.track.id));
                starts.push_back({std::move(*twin), routes[i]->twin->second, std::nullopt, &p});
                continue;
            }
            // This kind covers both a missing route and an open that ran out of time. Only an open
            // that failed in time becomes SkippedNoFile, and the looping cue's warning at the end
            // rests on that difference.
            LiveTrackKind kind = LiveTrackKind::SkippedNoOutput;
            if (!routes[i]) {
                TLOG_WARN(manager_log_target, "audio track skipped: output unavailable", kv("track", p.track.id));
                // An output whose device is away is told by the device manager; one the show
                // does not list at all is told here, once per GO.
                if (!loop_context && !find_output_by_id(store, track_output_id(p.track))) unlisted.push_back(p.track.name);
            } else if (!pair.open_timed_out) {
                TLOG_WARN(manager_log_target, "audio track skipped: file did not open / no source_info", kv("track", p.track.id));
                kind = LiveTrackKind::SkippedNoFile;
                // Told with its reason, as for a missing file: a file that opens but is not
                // audio would otherwise play as silence with nothing on screen. Once per GO, not
                // again at each turn of a loop.
                if (const auto* audio = p.track.audio(); audio && !loop_context) {
                    failed_opens.push_back({audio->path, p.track.name, std::make_shared<std::atomic<bool>>(false), true});
                }
            }
            failures.push_back({row_for(p, kind, entry.started_at_ms, entry), p.track.id});
            continue;
        }
        if (!primary) {
            // Due more than a minute after the start point: opened later.
            PendingTrack pending{std::get<std::shared_ptr<TrackState>>(pair.primary), routes[i]->device_key, nullptr, {}, &p};
            if (auto* deferred_twin = std::get_if<std::shared_ptr<TrackState>>(&pair.twin); deferred_twin && routes[i]->twin) {
                pending.twin = *deferred_twin;
                pending.twin_device = routes[i]->twin->second;
            }
            pendings.push_back(std::move(pending));
            continue;
        }
        if (twin) {
            if (twin->track_state.use_count() == 1) {
                // The shared id is how the twin finds its primary again once both have been
                // started.
                twin->track_state->id = primary->track_state->id;
                // In Auto mode the twin runs along silently, on standby at zero volume, until it
                // is needed. In other modes it keeps the state it was prepared with.
                if (backup_mode == settings::BackupMode::Auto) {
                    twin->track_state->standby.store(1);
                    twin->current_volume = 0.0;
                }
                starts.push_back({std::move(*twin), routes[i]->twin->second, routes[i]->device_key, &p});
            } else {
                TLOG_ERROR(manager_log_target, "backup twin entry unexpectedly shared; playing without hot spare",
                           kv("track", p.track.id));
            }
        }
        starts.push_back({std::move(*primary), routes[i]->device_key, std::nullopt, &p});
    }

    // Start, under the lock, unless a stop overtook the play.
    std::uint64_t largest_latency_ns = 0;
    std::vector<MissingFileCheck> missing_checks;
    {
        auto guard = co_await manager.lock();
        // Any stop since the snapshot, even one during the opens, changes the pair and drops the
        // play with its prepared tracks. No co_await follows from here to the end, so the
        // coroutine does not suspend between this test and the write to the live table.
        if (stop_snapshot(manager, cue_id) != snapshot) {
            guard.unlock();
            TLOG_INFO(manager_log_target, "stop raced cue scheduling; dropping prepared tracks", kv("cue", cue_id));
            co_return;
        }
        // This must come before the first anchor_on, which would otherwise set fresh anchors and
        // lose the alignment with the running iteration.
        if (loop_context) carry_anchors(manager, entry, *loop_context);
        std::vector<std::pair<std::string, std::shared_ptr<TrackState>>> primaries;
        std::vector<std::pair<std::shared_ptr<TrackState>, std::string>> twins;  // handle, twin_of
        std::vector<std::string> twin_devices;
        std::vector<const AudioMultiplex*> started_on;
        std::vector<const AudioMultiplex*> sounding_on;  // the muxes of primary tracks, whose latency leads
        for (StartEntry& s : starts) {
            // The lock was released while the files opened, so the device found by the routing may
            // have closed since.
            const auto it = manager.multiplexes.find(s.device);
            if (it == manager.multiplexes.end()) {
                TLOG_ERROR(manager_log_target, "multiplex gone before track start; track dropped",
                           kv("track", s.plan->track.id), kv("multiplex", s.device));
                continue;
            }
            const AudioMultiplex& mux = *it->second;
            // Tested before the copy below raises the count. A sole owner can still set start_at
            // without the mixer reading it at the same time.
            if (s.prepared.track_state.use_count() != 1) {
                TLOG_ERROR(manager_log_target, "pending entry unexpectedly shared; skipping", kv("track", s.plan->track.id));
                continue;
            }
            auto state = s.prepared.track_state;
            // The offset becomes a device frame before the mixer gets the track: 2 s at 48 kHz is
            // 96000 frames after the anchor.
            state->start_at = saturating_frames_add(state->start_at, anchor_on(entry, s.device, mux));
            start_track_on_multiplex(mux, std::move(s.prepared));
            if (std::find(started_on.begin(), started_on.end(), &mux) == started_on.end()) started_on.push_back(&mux);
            if (s.twin_of) {
                twins.emplace_back(std::move(state), *s.twin_of);
                twin_devices.push_back(s.device);
            } else {
                if (std::find(sounding_on.begin(), sounding_on.end(), &mux) == sounding_on.end()) sounding_on.push_back(&mux);
                LiveTrack row = row_for(*s.plan, LiveTrackKind::Sounding, entry.started_at_ms, entry);
                row.shared = state;
                entry.tracks[s.plan->track.id] = std::move(row);
                primaries.emplace_back(s.device, std::move(state));
            }
        }
        // Once every track of the cue is with its mixer, so that they start in the same buffer: a
        // device that had queued only silence drops it and plays the cue without waiting behind it.
        // Its latency is then what the drop left, not what its last callback reported.
        std::vector<std::pair<const AudioMultiplex*, std::uint64_t>> dropped;
        for (const AudioMultiplex* mux : started_on) {
            const auto* device = std::get_if<DeviceBackend>(&mux->backend);
            // Other backends give a null pointer and are left alone. An empty result means that
            // nothing was dropped, and the device's reported latency is then used.
            if (auto* queued = device ? dynamic_cast<platform::audio::QueuedOutput*>(device->stream.get()) : nullptr) {
                if (const auto left = queued->drop_queued_silence()) dropped.emplace_back(mux, *left);
            }
        }
        for (const AudioMultiplex* mux : sounding_on) {
            const auto drop = std::find_if(dropped.begin(), dropped.end(), [&](const auto& d) { return d.first == mux; });
            // The slowest device leads. If one reported 80 ms but has 20 left after its drop and
            // another reports 50, the result is 50 ms.
            largest_latency_ns = std::max(largest_latency_ns, drop != dropped.end() ? drop->second : mux->output_latency_ns->load());
        }
        for (const auto& [device, state] : primaries) register_guarded_track(manager, device, state);
        for (std::size_t t = 0; t < twins.size(); ++t) {
            auto& [state, twin_of] = twins[t];
            // Without the primary's device there is nothing to stand by for, so the twin leaves
            // standby and is guarded as a track of its own.
            if (!manager.multiplexes.contains(twin_of)) {
                TLOG_WARN(manager_log_target, "primary output gone mid-schedule, playing the backup track",
                          kv("track", state->track_id));
                state->standby.store(0);
                register_guarded_track(manager, twin_devices[t], state);
                continue;
            }
            const auto primary = std::find_if(primaries.begin(), primaries.end(), [&](const auto& p) {
                return p.second->id == state->id;
            });
            if (primary == primaries.end()) continue;
            primary->second->twin.store(state);
            push_backup_pair(manager, {primary->first, twin_devices[t], primary->second, state, false});
        }
        for (PendingTrack& pending : pendings) {
            hand_over_pending(manager, entry, pending, backup_mode, decode_ahead, missing_checks, services.events);
        }
        // From the scheduling instant to the anchors, plus the time the anchor frame takes to be heard.
        if (!loop_again) {
            // A setup of 30 ms and a device latency of 50 ms give 80 ms, which loop_context_of
            // later adds to the period. A restart keeps the default, since its start instant is
            // already the planned one.
            entry.start_latency =
                Duration::from_chrono(now() - scheduled_at).saturating_add(Duration::from_nanos(largest_latency_ns));
        }
    }
    for (auto& failure : failures) entry.tracks[failure.track_id] = std::move(failure.row);
    missing_checks.insert(missing_checks.end(), std::make_move_iterator(failed_opens.begin()),
                          std::make_move_iterator(failed_opens.end()));
    // Failed opens and deferred files without source information are reported by one task, so the
    // start does not wait for the checks.
    if (!missing_checks.empty()) {
        spawn_manager_task(manager, report_missing_files(std::move(missing_checks), services.events, &manager));
    }
    if (!unlisted.empty()) {
        store.push_notification(2, fmt::format("Output not in this show, {} skipped: {}",
                                               unlisted.size() == 1 ? "track" : "tracks", fmt::join(unlisted, ", ")));
    }

    // Go and control tracks.
    const Duration lead = loop_context ? until(loop_context->next_start) : Duration::from_nanos(largest_latency_ns);
    std::vector<std::pair<std::string, TimerTask>> started_timers;
    for (const TrackPlan* p : timers) {
        if (services.timers) {
            // A go track at the very start of what plays fires at the same moment of the show as
            // this play: the plays that led here go on with it (a loop's next iteration is led by
            // no other play).
            std::vector<GoStart> at_once;
            if (p->start.is_zero()) {
                at_once = scope.at_once;
                at_once.push_back({cue_id, position});
            }
            started_timers.emplace_back(p->track.id, services.timers->start_track_timer(
                                                         cue_id, p->track, p->start.saturating_add(lead), std::move(at_once)));
        }
        entry.tracks[p->track.id] = row_for(*p, LiveTrackKind::Timer, entry.started_at_ms, entry);
    }
    if (loop_context) {
        // The new entry replaces the old one under the same cue id. The suffix keeps the outgoing
        // tracks listed beside their successors, which have the same track ids.
        for (const auto& [id, row] : loop_context->tracks) entry.tracks[id + "#prev"] = row;
    }
    // Limited: timecode or any machine on the network may start cues many times a second.
    TLOG_INFO_LIMITED(manager_log_target, "cue playback scheduled", kv("index", index), kv("cue", cue_id),
                      kv("position", position), kv("tracks", entry.tracks.size()),
                      kv("setup_ms", std::chrono::duration_cast<std::chrono::milliseconds>(now() - scheduled_at).count()));

    if (cue.loop) {
        bool playing = false, failed = false, no_file = false;
        for (const auto& [id, row] : entry.tracks) {
            // Tracks of the outgoing iteration do not count, or their sound would hide that the
            // new one plays nothing.
            if (id.ends_with("#prev")) continue;
            playing = playing || row.kind == LiveTrackKind::Sounding || row.kind == LiveTrackKind::Timer;
            failed = failed || row.kind == LiveTrackKind::SkippedNoOutput || row.kind == LiveTrackKind::SkippedNoFile;
            no_file = no_file || row.kind == LiveTrackKind::SkippedNoFile;
        }
        if (!playing && failed) {
            if (no_file) {
                TLOG_WARN(manager_log_target,
                          "looping cue played nothing: files did not open; GO it again once they are back", kv("cue", cue_id));
            } else {
                TLOG_WARN(manager_log_target, "looping cue played nothing: output unavailable or file open timed out; GO it again",
                          kv("cue", cue_id));
            }
        }
    }

    // The row that turns to playing shows the cue's real times in its first frame, not zeros until
    // the cue manager's next pass writes them.
    {
        bool changed = false;
        const ProgressClock clock{now(), services.wall_ms ? services.wall_ms() : wall};
        const CueProgress shown = next_cue_progress(cue_id, entry, clock, TimerCompletion{}, changed);
        // The same calculation as the one used for progress elsewhere, on a freshly read clock.
        // Its changed flag is not needed, because the entry is about to be written anyway.
        entry.elapsed = shown.elapsed;
        entry.remaining = shown.remaining;
    }
    // Track owners, timers and the entry go in with a single write, so whoever watches the table
    // sees the play whole.
    store.write_live_playback([&](LivePlayback& live) {
        for (const auto& [id, row] : entry.tracks) live.track_cues[id] = cue_id;
        for (auto& [id, timer] : started_timers) {
            auto& slot = live.timer_tasks[id];
            // An earlier timer of the same track is aborted before its slot is overwritten, or it
            // would still fire. The comparison spares a task that is already in the slot.
            if (slot && slot != timer) slot->abort();
            slot = std::move(timer);
        }
        // Moved last, because the loop over entry.tracks above still needs the rows.
        live.live_cues[cue_id] = std::move(entry);
    });
}

}  // namespace tolvane::engine::playback
