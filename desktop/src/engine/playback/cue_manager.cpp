/*
 * Keeps the live playback table and what follows from it up to date in a periodic pass: it
 * advances the cues' progress, removes ended ones, queues loop passes and replays, applies
 * autoplay windows, and publishes desk status and snapshots. Between passes, ChangeWatch hears
 * writes to the table and the outputs and queues one publish; it shares digest_ with the pass, so
 * that the same change is not sent twice. Plays and stops are spawned as tasks that take a cue id,
 * since the project may have changed by the time they run.
 */
#include "engine/playback/cue_manager.hpp"

#include <xxhash.h>

#include <algorithm>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/log.hpp"
#include "engine/playback/autoplay.hpp"
#include "engine/playback/file_problems.hpp"
#include "engine/playback/play_requests.hpp"
#include "engine/playback/track_state.hpp"
#include "engine/state/analysis.hpp"
#include "engine/state/notifications.hpp"
#include "engine/state/play_gate.hpp"
#include "orrinlink/name_field.hpp"
#include "reactive/graph.hpp"
#include "runtime/time.hpp"

namespace tolvane::engine::playback {

using core::log::kv;

ManagerPlays::ManagerPlays(PlaybackManager& manager, PlaybackServices services)
    : manager_(manager), services_(std::move(services)) {}

// The index must still be right when this is called; play_by_id looks it up just before. Every
// mode but LoopRestart takes the automatic path.
runtime::Task<void> ManagerPlays::play(std::size_t index, PlayMode mode) {
    if (mode == PlayMode::LoopRestart) {
        co_await play_cue_loop_pass(manager_, services_, index);
    } else {
        co_await play_cue_auto(manager_, services_, index);
    }
}

runtime::Task<void> ManagerPlays::retry_looping(std::string cue_id) {
    co_await retry_looping_cue(manager_, services_, std::move(cue_id));
}

namespace {

std::optional<std::size_t> index_of(const std::vector<Cue>& cues, const std::string& id) {
    const auto it = std::find_if(cues.begin(), cues.end(), [&](const Cue& c) { return c.id == id; });
    if (it == cues.end()) return std::nullopt;
    return static_cast<std::size_t>(it - cues.begin());
}

// A play of the cue manager: the index is looked up when the task runs, right before the play.
runtime::Task<void> play_by_id(state::AppStore& store, CuePlays& plays, std::string cue_id, PlayMode mode) {
    // The cue is found by its id because indexes shift when cues are added, removed or moved; a
    // cue deleted meanwhile is quietly not played. store and plays are held by reference and must
    // outlive the task.
    const auto index = index_of(store.peek().project.cues, cue_id);
    if (!index) co_return;
    co_await plays.play(*index, mode);
}

void apply_track(LiveTrack& track, const TrackProgress& p) {
    track.starts_in = p.starts_in;
    track.elapsed = p.elapsed;
    track.remaining = p.remaining;
    track.done = p.done;
    track.started = p.started;
}

}  // namespace

// Tells which cues are playing and since when. XOR makes the walk order irrelevant, and the start
// instant as seed makes a restarted cue count as a change although its id is the same. Progress
// such as elapsed time does not enter, and an empty table gives 0.
std::uint64_t live_set_digest(const LivePlayback& table) {
    std::uint64_t digest = 0;
    for (const auto& [id, cue] : table.live_cues) {
        const auto start = static_cast<std::uint64_t>(cue.start_instant.time_since_epoch().count());
        digest ^= XXH3_64bits_withSeed(id.data(), id.size(), start);
    }
    return digest;
}

namespace {

// What the remote shows of the outputs that a fader or slider changes: each output's volume.
std::uint64_t output_volume_digest(const std::vector<Output>& outputs) {
    std::uint64_t digest = 0;
    for (const Output& output : outputs) {
        // Chained through the seed, so unlike in live_set_digest the order of the outputs counts.
        digest = XXH3_64bits_withSeed(output.id.data(), output.id.size(), digest);
        digest = XXH3_64bits_withSeed(&output.volume, sizeof output.volume, digest);
    }
    return digest;
}

}  // namespace

// Told of every write to the store's live playback table and to the project's outputs (and of
// writes of the records that hold them), inside the write, on the UI thread.
class CueManager::ChangeWatch final : public reactive::Observer {
public:
    ChangeWatch(state::AppStore& store, std::function<void()> written) : written_(std::move(written)) {
        // The empty readers take nothing from the values: reading the two fields inside track_in
        // is what subscribes to them.
        track_in([&] {
            store.field(&state::GlobalStore::live_playback, state::StoreField::live_playback).with([](const LivePlayback&) {});
            store.project()
                .field(&project::Project::outputs, state::project_outputs_step)
                .with([](const std::vector<Output>&) {});
        });
    }

private:
    void on_source_changed() override { written_(); }
    std::function<void()> written_;
};

// volumes_ starts from the outputs as they are, so that only a later volume change counts as one.
// It reads parts_, which must be declared before it, as members are initialised in declaration
// order.
CueManager::CueManager(runtime::UiExecutor& executor, CueManagerParts parts)
    : executor_(executor), parts_(std::move(parts)),
      volumes_(output_volume_digest(parts_.store->peek().project.outputs)) {
    change_watch_ = std::make_unique<ChangeWatch>(*parts_.store, [this] { change_written(); });
}

// Defined here, where ChangeWatch is a complete type, as destroying the pointer to it needs.
CueManager::~CueManager() = default;

void CueManager::spawn(runtime::Task<void> task) {
    // Finished handles are dropped at each spawn, so tasks_ does not grow with every play.
    std::erase_if(tasks_, [](const runtime::JoinHandle<void>& h) { return !h.valid() || h.is_finished(); });
    tasks_.push_back(executor_.spawn(std::move(task)));
}

void CueManager::play_later(std::string cue_id, PlayMode mode) {
    spawn(play_by_id(*parts_.store, *parts_.plays, std::move(cue_id), mode));
}

runtime::Task<void> CueManager::run() {
    for (;;) {
        // The sleep comes before the first pass. Every fifth pass is a snapshot cycle, which asks
        // for a snapshot even when nothing changed; maybe_publish_snapshot may still hold it back.
        co_await runtime::sleep(cue_manager_period);
        ++cycle_;
        pass(cycle_ % 5 == 0);
    }
}

// The order matters: progress is computed from the table as it stands, then written back together
// with the removal of ended cues, and only then are follow-up plays queued, so that a replay does
// not meet its own ended run in the table.
void CueManager::pass(bool snapshot_cycle) {
    state::AppStore& store = *parts_.store;
    tell_cut_short_files();
    const LivePlayback& table = store.peek().live_playback;

    TimerCompletion timers;
    for (const auto& [track_id, handle] : table.timer_tasks) {
        // No handle, an empty one and a finished one all count as a completed timer.
        timers.emplace(track_id, !handle || !handle->valid() || handle->is_finished());
    }
    const ProgressClock clock{parts_.time.monotonic->now(), parts_.time.wall_ms()};
    bool changed = false;
    std::vector<CueProgress> progress;
    progress.reserve(table.live_cues.size());
    for (const auto& [cue_id, cue] : table.live_cues) {
        progress.push_back(next_cue_progress(cue_id, cue, clock, timers, changed));
    }

    write_progress(progress, changed);

    const auto& cues = store.peek().project.cues;
    for (const CueProgress& p : progress) {
        // A cue that has also ended is played again below, once.
        if (p.loop_restart_due && p.active && index_of(cues, p.cue_id)) play_later(p.cue_id, PlayMode::LoopRestart);
    }
    for (const CueProgress& p : progress) {
        if (p.active) continue;
        const auto index = index_of(store.peek().project.cues, p.cue_id);
        // A cue deleted from the project has still been removed from the table above; it just gets
        // no follow-up.
        if (!index) continue;
        const std::string run_source = store.peek().project.cues[*index].tcrunsource;
        if (!run_source.empty() && parts_.timecode) parts_.timecode->stop_cue_timecode(run_source, p.cue_id);
        if (p.end_action == EndAction::PlayAgain) {
            play_later(p.cue_id, PlayMode::Automatic);
        } else if (p.end_action == EndAction::PlayWhenOutputBack) {
            spawn(parts_.plays->retry_looping(p.cue_id));
        }
    }

    run_autoplay();
    mirror_server_running();

    const std::uint64_t digest = live_set_digest(store.peek().live_playback);
    const bool digest_changed = digest != digest_;
    // Stored before the publish task queued by this pass's own writes can run: that task then
    // finds the digest unchanged and does not publish the same set a second time.
    digest_ = digest;
    publish_desk_status();
    maybe_publish_snapshot(digest_changed || snapshot_cycle || changed, digest_changed);
}

void CueManager::write_progress(std::vector<CueProgress>& progress, bool changed) {
    const bool finished = std::any_of(progress.begin(), progress.end(), [](const CueProgress& p) { return !p.active; });
    const bool due = std::any_of(progress.begin(), progress.end(), [](const CueProgress& p) { return p.loop_restart_due; });
    // With nothing to store the table is left alone, since every write wakes the observers. An
    // ended cue or a due restart forces the write even when changed is false.
    if (!changed && !finished && !due) return;
    parts_.store->field(&state::GlobalStore::live_playback, state::StoreField::live_playback)
        .update([&](LivePlayback& table) {
            for (const CueProgress& p : progress) {
                const auto it = table.live_cues.find(p.cue_id);
                if (it == table.live_cues.end()) continue;
                LiveCue& cue = it->second;
                cue.elapsed = p.elapsed;
                cue.remaining = p.remaining;
                if (p.loop_restart_due) cue.loop_restart_fired = true;
                for (const TrackProgress& t : p.tracks) {
                    if (const auto track = cue.tracks.find(t.track_id); track != cue.tracks.end()) {
                        apply_track(track->second, t);
                    }
                }
            }
            bool removed = false;
            for (const CueProgress& p : progress) {
                if (!p.active) removed |= table.live_cues.erase(p.cue_id) > 0;
            }
            if (!removed) return;
            // Must follow the erasures above, as an entry goes when its cue has gone. Timers are
            // stored by track id alone, so each is kept as long as some live cue still has that
            // track.
            std::erase_if(table.track_cues, [&](const auto& entry) { return !table.live_cues.contains(entry.second); });
            std::erase_if(table.timer_tasks, [&](const auto& entry) {
                return std::none_of(table.live_cues.begin(), table.live_cues.end(),
                                    [&](const auto& cue) { return cue.second.tracks.contains(entry.first); });
            });
        });
}

// A playing track whose file was overwritten, truncated or unreadable stops before its end: said
// as a missing file is, once, with the track and its file.
void CueManager::tell_cut_short_files() {
    state::AppStore& store = *parts_.store;
    std::vector<std::string> entries;
    std::vector<std::pair<std::size_t, std::size_t>> changed;  // cue and track of a file that changed
    for (const auto& [cue_id, cue] : store.peek().live_playback.live_cues) {
        for (const auto& [track_id, track] : cue.tracks) {
            if (track.kind != LiveTrackKind::Sounding || !track.shared) continue;
            std::atomic<std::uint8_t>& cut = track.shared->source_cut;
            const auto seen = static_cast<SourceCut>(cut.load(std::memory_order_relaxed));
            if (seen != SourceCut::Shortened && seen != SourceCut::Unreadable) continue;
            // Marked as told before the lookups, so a cut is handled once, also when the cue or
            // track is no longer in the project and no message comes out.
            cut.store(static_cast<std::uint8_t>(SourceCut::Told), std::memory_order_relaxed);
            const auto index = index_of(store.peek().project.cues, cue_id);
            if (!index) continue;
            const auto& tracks = store.peek().project.cues[*index].tracks;
            // A live id may carry "#prev" after the project's track id: "t1#prev" is looked up as
            // "t1".
            const std::string plain_id = track_id.ends_with("#prev") ? track_id.substr(0, track_id.size() - 5) : track_id;
            const auto found = std::find_if(tracks.begin(), tracks.end(), [&](const Track& t) { return t.id == plain_id; });
            if (found == tracks.end() || !found->audio()) continue;
            entries.push_back(file_problem_entry(found->name, found->audio()->path,
                                                 seen == SourceCut::Shortened ? "changed on disk while it played"
                                                                              : "could not be read to its end"));
            if (seen == SourceCut::Shortened) changed.emplace_back(*index, static_cast<std::size_t>(found - tracks.begin()));
        }
    }
    if (entries.empty()) return;
    // What the files hold now is analysed before their tracks play again (after the walk: a start
    // writes to the store the walk reads).
    bool reanalysed = false;
    // The |= does not short-circuit, so analyse_changed_file runs for every entry, even after one
    // has returned true.
    for (const auto& [cue, track] : changed) reanalysed |= state::analyse_changed_file(store, cue, track);
    TLOG_WARN(cue_manager_log_target, "audio tracks stopped early: their files changed or failed while they played",
              kv("tracks", fmt::format("{}", fmt::join(entries, ", "))));
    state::push_notification(store, state::NotificationLevel::Error,
                             fmt::format("Stopped early: {}{}", fmt::join(entries, ", "),
                                         reanalysed ? ". What the files hold now is analyzed before they play again" : ""));
}

void CueManager::run_autoplay() {
    state::AppStore& store = *parts_.store;
    const state::GlobalStore& g = store.peek();
    const std::int64_t wall_ms = parts_.time.wall_ms();
    // utc_offset takes seconds, hence the division; without that function the offset is 0 and
    // local time is UTC.
    const std::int32_t offset = parts_.time.utc_offset ? parts_.time.utc_offset(wall_ms / 1000) : 0;
    const auto decisions =
        evaluate_autoplay(g.project.cues, g.live_playback, g.settings.autoplay_enabled,
                          local_time_of_day(wall_ms, offset), [](const Cue& c) { return state::cue_under_analysis(c); });
    // Ends go first, then starts, each over the whole list and from one set of decisions: what the
    // first loop writes does not alter what the second one does.
    for (const AutoplayDecision& d : decisions) {
        if (d.verdict != AutoplayVerdict::EndRun && d.verdict != AutoplayVerdict::EndRunAndStop) continue;
        store.cue(d.index).update([](Cue& c) { c.autoplay_ran = false; });
        store.cue(d.index).update([](Cue& c) { c.autoplay_window_active = false; });
        if (d.verdict == AutoplayVerdict::EndRunAndStop) {
            TLOG_INFO(cue_manager_log_target, "autoplay window over, stopping the cue", kv("cue", d.cue_id));
            spawn(stop_autoplay_cue(store, d.cue_id));
        }
    }
    for (const AutoplayDecision& d : decisions) {
        if (d.verdict == AutoplayVerdict::Start) {
            // The marks are set at once, before the play task runs, so the next pass already sees
            // them even if the play has not begun.
            store.cue(d.index).update([](Cue& c) { c.autoplay_ran = true; });
            store.cue(d.index).update([](Cue& c) { c.autoplay_window_active = true; });
            // A cue without autorearm is marked finished when it starts, not when it ends.
            if (!store.peek().project.cues[d.index].autorearm) store.cue(d.index).update([](Cue& c) { c.finished = true; });
            play_later(d.cue_id, PlayMode::Automatic);
        } else if (d.verdict == AutoplayVerdict::MarkWindowActive) {
            store.cue(d.index).update([](Cue& c) { c.autoplay_window_active = true; });
        }
    }
}

void CueManager::mirror_server_running() {
    state::AppStore& store = *parts_.store;
    const auto& thread = store.peek().remote.server.thread;
    const bool running = thread && thread->running();
    // Written only on a change; a missing thread counts as not running.
    if (store.peek().remote_server_running == running) return;
    store.field(&state::GlobalStore::remote_server_running, state::StoreField::remote_server_running).write(running);
}

void CueManager::publish_desk_status() {
    const state::GlobalStore& g = parts_.store->peek();
    const auto& cues = g.project.cues;
    const auto& live = g.live_playback.live_cues;
    std::string name;
    std::uint32_t number = 0;
    std::uint16_t flags = 0;
    // A selected_index past the end, as in an empty project, publishes an empty name, number 0 and
    // no selected-cue flags.
    if (g.selected_index < cues.size()) {
        const Cue& selected = cues[g.selected_index];
        // Written to a name field and read back, so the desk gets the name in the form the field
        // can carry.
        const auto field = orrinlink::write_name_field(selected.name);
        name = orrinlink::read_name_field(field);
        number = selected.number;
        flags |= desk_flags::selected_cue_present;
        if (live.contains(selected.id)) flags |= desk_flags::selected_cue_live;
    }
    if (!live.empty()) flags |= desk_flags::any_cue_live;
    if (g.settings.pad_view) flags |= desk_flags::pad_view_on;
    if (!g.settings.control_devices_enabled) flags |= desk_flags::control_devices_off;
    if (!g.remote.broadcast_gate || !g.remote.broadcast_gate->load()) flags |= desk_flags::broadcast_gate_off;
    // Capped, because a plain cast would wrap: 65,536 live cues would read as 0.
    const auto count = static_cast<std::uint16_t>(std::min<std::size_t>(live.size(), 65'535));
    parts_.desk->publish(std::move(name), number, flags, count, parts_.time.monotonic->now());
}

void CueManager::maybe_publish_snapshot(bool triggered, bool digest_changed) {
    if (!triggered || !parts_.publish_snapshot) return;
    const state::GlobalStore& g = parts_.store->peek();
    if (!g.settings.server_enabled) return;
    const std::size_t receivers = g.remote.snapshot ? g.remote.snapshot->receiver_count() : 0;
    const runtime::TimePoint now = parts_.time.monotonic->now();
    // The first snapshot, a changed digest, or two or more receivers go through at once. Otherwise
    // snapshots keep 2 seconds apart: with one receiver and the last one sent 1.5 seconds ago, a
    // mere progress change is skipped and left to a later pass.
    if (last_snapshot_ && !digest_changed && receivers <= 1 && now - *last_snapshot_ < std::chrono::seconds(2)) return;
    last_snapshot_ = now;
    parts_.publish_snapshot(*parts_.store);
}

// Runs inside the store write, so it only queues the publish and reads nothing yet.
void CueManager::change_written() {
    // One publish at a time: a publish still queued will read the store as it is when it runs.
    if (change_publish_.valid() && !change_publish_.is_finished()) return;
    change_publish_ = executor_.spawn(publish_change());
}

runtime::Task<void> CueManager::publish_change() {
    // Queued behind the work of this turn, so the writes of a burst (a stop-all, the plays a go
    // track starts, a progress write of a pass, the steps of a fader drag) come out as one build,
    // or none when the set of playing cues and the outputs' volumes ended up as they were.
    const std::uint64_t digest = live_set_digest(parts_.store->peek().live_playback);
    const std::uint64_t volumes = output_volume_digest(parts_.store->peek().project.outputs);
    // An equal digest means that the set is as it was, or that pass has already dealt with it.
    // After construction volumes_ moves only here, so a volume change is still noticed by this
    // task when a pass has run in between.
    if (digest == digest_ && volumes == volumes_) co_return;
    digest_ = digest;
    volumes_ = volumes;
    maybe_publish_snapshot(true, true);
}

// A cue that is live as a track preview is left playing. The reference into the store is used only
// before the co_await, and the index is looked up here because the task may run after the cues
// have moved.
runtime::Task<void> stop_autoplay_cue(state::AppStore& store, std::string cue_id) {
    const auto& live = store.peek().live_playback.live_cues;
    if (const auto it = live.find(cue_id); it != live.end() && it->second.track_preview) co_return;
    const auto index = index_of(store.peek().project.cues, cue_id);
    if (!index) co_return;
    co_await state::stop_cue_play(store, *index, std::nullopt, std::nullopt);
}

}  // namespace tolvane::engine::playback
