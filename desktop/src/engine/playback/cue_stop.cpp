/*
 * Takes cues out of the live playback table and tells the multiplexes to silence their tracks. A
 * stop first raises its counter and ends the timecode, then moves the live entry out of the table
 * and clears the entry's track and timer rows. The audio commands go out last, read from the moved
 * entry, since the table no longer has it. Locked cues survive a stop of all cues unless it is
 * forced.
 */
#include "engine/playback/cue_stop.hpp"

#include <set>
#include <utility>
#include <vector>

#include "core/log.hpp"
#include "core/log_limit.hpp"

namespace tolvane::engine::playback {

using core::log::kv;

namespace {

struct ResolvedFade {
    core::Duration fade;
    FadeCurve curve;
};

// Fade and curve fall back separately, so a caller may give a time and still get the curve from
// the settings.
ResolvedFade resolve(const PlaybackServices& services, const StopFade& fade) {
    const auto& settings = services.store->settings();
    return {fade.fade.value_or(settings.stop_fade_out_time), fade.curve.value_or(settings.stop_fade_curve)};
}

// Takes the entry's track rows out of the track and timer tables, aborting the timers.
void clear_track_entries(LivePlayback& live, const LiveCue& entry) {
    for (const auto& [track_id, row] : entry.tracks) {
        live.track_cues.erase(track_id);
        if (const auto timer = live.timer_tasks.find(track_id); timer != live.timer_tasks.end()) {
            if (timer->second) timer->second->abort();
            live.timer_tasks.erase(timer);
        }
    }
}

void stop_audio_tracks(PlaybackManager& manager, const LiveCue& entry, const ResolvedFade& fade) {
    for (const auto& [track_id, row] : entry.tracks) {
        if (row.kind != LiveTrackKind::Sounding || !row.shared) continue;
        stop_track_everywhere(manager, row.shared, fade.fade, fade.curve);
    }
}

}  // namespace

void stop_track_everywhere(PlaybackManager& manager, const std::shared_ptr<TrackState>& track, core::Duration fade,
                           FadeCurve curve) {
    const std::uint64_t key = track->id;
    // A deferred open still under way for this track looks for its id here when it next holds the
    // lock, and gives up if it is gone.
    manager.deferred_ids.erase(key);
    // Every multiplex is told, since a backup twin may be on another device than the main track.
    for (const auto& [device, multiplex] : manager.multiplexes) {
        send_multiplex_command(*multiplex, CancelTrack{key});
    }
    const StopTrack stop{fade.secs, fade.nanos, key, curve};
    for (const auto& [device, multiplex] : manager.multiplexes) {
        send_stop_track(manager, device, *multiplex, stop, track);
    }
}

void stop_cue(PlaybackManager& manager, const PlaybackServices& services, std::size_t index, StopFade fade,
              bool keep_order) {
    PlaybackStore& store = *services.store;
    const auto& cues = store.cues();
    if (index >= cues.size()) {
        TLOG_ERROR(manager_log_target, "cue not found", kv("index", index));
        return;
    }
    const Cue& cue = cues[index];
    const std::string cue_id = cue.id;
    // Counted even when the cue turns out not to be live, as a play between two of its locks has
    // no entry yet.
    ++manager.cue_stop_counts[cue_id];
    if (!cue.tcrunsource.empty() && services.timecode) services.timecode->stop_cue_timecode(cue.tcrunsource, cue_id);
    const ResolvedFade resolved = resolve(services, fade);

    std::optional<LiveCue> entry;
    store.write_live_playback([&](LivePlayback& live) {
        if (auto node = live.live_cues.extract(cue_id)) entry = std::move(node.mapped());
    });
    if (!entry) {
        TLOG_DEBUG(manager_log_target, "stop_cue: cue not playing: {}", cue_id);
        return;
    }
    // Limited: timecode or any machine on the network may stop cues many times a second.
    TLOG_INFO_LIMITED(manager_log_target, "stopping cue", kv("index", index), kv("cue", cue_id),
                      kv("fade_ms", resolved.fade.as_millis()));
    // Reordering gets the entry as an argument because it has already left `live_cues`; its track
    // rows are cleared only afterwards.
    if (!keep_order) store.reorder_after_play(cue_id, *entry);
    store.write_live_playback([&](LivePlayback& live) { clear_track_entries(live, *entry); });
    stop_audio_tracks(manager, *entry, resolved);
}

void stop_all_cues(PlaybackManager& manager, const PlaybackServices& services, StopFade fade, bool force,
                   const std::optional<std::string>& keep_order_cue) {
    PlaybackStore& store = *services.store;
    const auto& cues = store.cues();
    std::set<std::string, std::less<>> spared;
    if (!force) {
        for (const Cue& cue : cues) {
            if (cue.locked) spared.insert(cue.id);
        }
    }
    for (const Cue& cue : cues) {
        if (!cue.tcrunsource.empty() && !spared.contains(cue.id) && services.timecode) {
            services.timecode->stop_cue_timecode(cue.tcrunsource, cue.id);
        }
    }
    const ResolvedFade resolved = resolve(services, fade);
    // The global count speaks for all cues, so it may rise only when none is spared. A single
    // locked cue in the list, playing or not, switches to counting cue by cue.
    if (spared.empty()) {
        ++manager.stop_all_count;
        manager.cue_stop_counts.clear();
    } else {
        for (const Cue& cue : cues) {
            if (!spared.contains(cue.id)) ++manager.cue_stop_counts[cue.id];
        }
    }

    std::vector<std::pair<std::string, LiveCue>> stopped;
    store.write_live_playback([&](LivePlayback& live) {
        // With nothing spared the tables are emptied whole, including rows that belong to no live
        // entry.
        if (spared.empty()) {
            live.track_cues.clear();
            for (auto& [id, timer] : live.timer_tasks) {
                if (timer) timer->abort();
            }
            live.timer_tasks.clear();
            for (auto& [id, entry] : live.live_cues) stopped.emplace_back(id, std::move(entry));
            live.live_cues.clear();
            return;
        }
        for (auto it = live.live_cues.begin(); it != live.live_cues.end();) {
            if (spared.contains(it->first)) {
                ++it;
                continue;
            }
            // This reads the entry's track map, so it must come before the entry is moved away.
            clear_track_entries(live, it->second);
            stopped.emplace_back(it->first, std::move(it->second));
            it = live.live_cues.erase(it);
        }
    });
    if (!stopped.empty()) {
        TLOG_INFO(manager_log_target, "stopping all cues", kv("cues", stopped.size()),
                  kv("fade_ms", resolved.fade.as_millis()));
    }
    for (const auto& [id, entry] : stopped) {
        // An absent `keep_order_cue` equals no id, so every stopped cue is then reordered.
        if (keep_order_cue != id) store.reorder_after_play(id, entry);
        stop_audio_tracks(manager, entry, resolved);
    }
}

}  // namespace tolvane::engine::playback
