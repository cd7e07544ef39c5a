/*
 * Keeps the multiplex table and the records that hang on it consistent as devices fail, close or
 * refuse commands. Plays register guarded tracks and backup pairs; the failure sweep later checks
 * these against the table, lets twins take over, finishes tracks that have lost their device and
 * resends refused stops. A multiplex serial stored with a record tells a reopened device from the
 * one the record was made for. The watchdog runs that sweep periodically under the playback lock,
 * while plays can wait here for the outputs to be ready.
 */
#include "engine/playback/playback_manager.hpp"

#include <algorithm>

#include "core/log.hpp"
#include "runtime/select.hpp"
#include "runtime/time.hpp"

namespace tolvane::engine::playback {

using core::log::kv;

PlaybackManager& playback_manager() {
    static PlaybackManager manager;
    return manager;
}

std::string device_key(std::string_view type, std::string_view device) {
    std::string key;
    key.reserve(type.size() + 1 + device.size());
    key.append(type).append("-").append(device);
    return key;
}

bool multiplex_dead(const PlaybackManager& manager, const AudioMultiplex& multiplex) {
    return multiplex_is_dead_at(multiplex, manager.clock_ms());
}

std::pair<std::uint64_t, std::uint64_t> stop_snapshot(const PlaybackManager& manager, const std::string& cue_id) {
    const auto it = manager.cue_stop_counts.find(cue_id);
    // A cue without an entry reads as zero stops. Callers compare two snapshots, so a change in
    // either counter means a stop came between.
    return {manager.stop_all_count, it == manager.cue_stop_counts.end() ? 0 : it->second};
}

void sweep_dead_multiplexes(PlaybackManager& manager) {
    std::vector<std::unique_ptr<AudioMultiplex>> dead;
    for (auto it = manager.multiplexes.begin(); it != manager.multiplexes.end();) {
        if (multiplex_dead(manager, *it->second)) {
            // The routing record goes with the multiplex, so a device reopened under this key does
            // not inherit what the old callback had accepted. It is erased first because the key
            // belongs to the table entry.
            manager.delivered_routing.erase(it->first);
            dead.push_back(std::move(it->second));
            it = manager.multiplexes.erase(it);
        } else {
            ++it;
        }
    }
    if (!dead.empty()) manager.retire(std::move(dead));
}

void register_guarded_track(PlaybackManager& manager, const std::string& device,
                            const std::shared_ptr<TrackState>& track) {
    GuardedTrack guard;
    // If the device is not open, `known` stays false and the next sweep treats the track as having
    // lost its output: it is finished unless a backup pair covers it.
    if (const auto it = manager.multiplexes.find(device); it != manager.multiplexes.end()) {
        guard.known = true;
        guard.multiplex_id = it->second->serial;
    }
    guard.device = device;
    guard.track = track;
    manager.guarded_tracks.push_back(std::move(guard));
}

void push_backup_pair(PlaybackManager& manager, BackupPair pair) { manager.backup_pairs.push_back(std::move(pair)); }

void send_stop_track(PlaybackManager& manager, const std::string& device, const AudioMultiplex& multiplex,
                     StopTrack command, const std::weak_ptr<TrackState>& track) {
    if (send_multiplex_command(multiplex, command)) return;
    // The serial is kept so that a retry reaches only this multiplex, not a later one under the
    // same key.
    manager.refused_stops.push_back({device, multiplex.serial, command, track});
}

void resend_refused_stops(PlaybackManager& manager) {
    std::erase_if(manager.refused_stops, [&](const RefusedStop& stop) {
        // A track the mixer let go of, or that has ended, needs no stop any more.
        const auto track = stop.track.lock();
        if (!track || track->finished.load() != 0) return true;
        const auto it = manager.multiplexes.find(stop.device);
        // A different serial means the device was reopened; the new multiplex never received this
        // track, so the stop is dropped.
        if (it == manager.multiplexes.end() || it->second->serial != stop.multiplex_id) return true;
        return send_multiplex_command(*it->second, stop.command);
    });
}

namespace {

bool device_alive(const PlaybackManager& manager, const std::string& key) {
    const auto it = manager.multiplexes.find(key);
    return it != manager.multiplexes.end() && !multiplex_dead(manager, *it->second);
}

// Keep (true) or drop one backup pair.
bool check_backup_pair(const PlaybackManager& manager, BackupPair& pair) {
    const auto finish_primary_if_ramped = [&] {
        // After a takeover the primary's state stands for a track that sounds only on the twin, so
        // it has to be finished when the twin ends or is lost.
        if (pair.ramped) pair.primary_track->finished.store(1);
    };
    if (pair.backup_track->finished.load() != 0) {
        finish_primary_if_ramped();
        return false;
    }
    const auto twin = manager.multiplexes.find(pair.backup_device);
    if (twin == manager.multiplexes.end()) {
        finish_primary_if_ramped();
        return false;
    }
    const bool twin_dead = multiplex_dead(manager, *twin->second);
    // Once the twin has taken over, the primary device is no longer looked at: there is no
    // switching back if it returns.
    if (pair.ramped) {
        if (twin_dead) pair.primary_track->finished.store(1);
        return !twin_dead;
    }
    if (twin_dead) return false;  // the primary plays on without its spare
    if (device_alive(manager, pair.primary_device)) return true;
    TLOG_INFO(manager_log_target, "primary output died, ramping up backup track", kv("track", pair.backup_track->track_id));
    // Clearing standby is what makes the twin audible. The pair is kept, so later sweeps can
    // finish the primary along with it.
    pair.backup_track->standby.store(0);
    pair.ramped = true;
    return true;
}

// Keep (true) or drop one guarded track.
bool on_output_died(const PlaybackManager& manager, const GuardedTrack& guard) {
    const auto track = guard.track.lock();
    if (!track) return false;
    if (track->finished.load() != 0) return false;
    if (guard.known) {
        const auto it = manager.multiplexes.find(guard.device);
        // Alive means the same multiplex as at registration; a reopened device has a new serial
        // and does not hold this track.
        if (it != manager.multiplexes.end() && it->second->serial == guard.multiplex_id &&
            !multiplex_dead(manager, *it->second)) {
            return true;
        }
    }
    const bool covered = std::any_of(manager.backup_pairs.begin(), manager.backup_pairs.end(),
                                     [&](const BackupPair& pair) { return pair.primary_track == track; });
    // The guard is dropped here too: from now on the backup pair decides when the primary is
    // finished.
    if (covered) return false;
    TLOG_WARN(manager_log_target, "output died with no backup, stopping its track", kv("track", track->track_id),
              kv("output", guard.device));
    track->finished.store(1);
    return false;
}

}  // namespace

void sweep_dead_outputs(PlaybackManager& manager) {
    // Pairs go before guards. If primary and twin die together, the pair is dropped first, so the
    // guard finds no cover and finishes the track in the same sweep.
    std::erase_if(manager.backup_pairs, [&](BackupPair& pair) { return !check_backup_pair(manager, pair); });
    std::erase_if(manager.guarded_tracks, [&](const GuardedTrack& guard) { return !on_output_died(manager, guard); });
    resend_refused_stops(manager);
}

void close_link_devices(PlaybackManager& manager, std::string_view device) {
    const auto it = manager.multiplexes.find(device);
    if (it == manager.multiplexes.end()) return;
    if (auto* link = std::get_if<LinkBackend>(&it->second->backend); link && link->stop) link->stop->store(true);
    std::vector<std::unique_ptr<AudioMultiplex>> closed;
    closed.push_back(std::move(it->second));
    manager.multiplexes.erase(it);
    if (const auto routing = manager.delivered_routing.find(device); routing != manager.delivered_routing.end())
        manager.delivered_routing.erase(routing);
    manager.retire(std::move(closed));
    // Has to come after the table entry is removed, because the sweep recognises a lost device by
    // its absence there.
    sweep_dead_outputs(manager);
}

namespace {

runtime::Task<void> until_ready(const PlaybackManager& manager) {
    auto ready = manager.outputs_ready.subscribe();
    for (;;) {
        // The flag is read before each wait, so one set before the subscription is not missed. A
        // vanished sender also ends the wait, as nobody could set the flag any more.
        if (ready.borrow_and_update()) co_return;
        const bool sender_alive = co_await ready.changed();
        if (!sender_alive) co_return;
    }
}

}  // namespace

runtime::Task<void> wait_for_outputs_ready(const PlaybackManager& manager) {
    // Usual case: no subscription or timer is needed. Otherwise the timeout's result is ignored,
    // and the play goes ahead either way.
    if (manager.outputs_ready.borrow()) co_return;
    (void)co_await runtime::timeout(outputs_ready_wait, until_ready(manager));
}

runtime::Task<void> output_watchdog_task(PlaybackManager& manager, runtime::Duration period) {
    for (;;) {
        // Sleeps before taking the lock, and the guard is released at the end of each round, so
        // plays and stops are not held up between sweeps.
        co_await runtime::sleep(period);
        auto guard = co_await manager.lock();
        sweep_dead_outputs(manager);
    }
}

}  // namespace tolvane::engine::playback
