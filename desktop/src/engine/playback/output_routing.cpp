/*
 * Turns a track into the output and open device it will play on, using the store's outputs and the
 * manager's multiplex table. The track's output and its backup are looked up as copies, and each
 * must then yield a device key, which proves that its multiplex is in the table; the sample rates
 * are read through that key. The table therefore has to stay unchanged for the whole of a routing
 * call.
 */
#include "engine/playback/output_routing.hpp"

#include "core/log.hpp"

namespace tolvane::engine::playback {

using core::log::kv;

std::optional<Output> find_output_by_id(const PlaybackStore& store, std::string id) {
    for (const Output& output : store.outputs()) {
        if (output.id == id) return output;
    }
    return std::nullopt;
}

std::optional<std::string> live_device_key(const PlaybackManager& manager, const Output& output) {
    std::string key = device_key(output.type, output.device);
    const auto it = manager.multiplexes.find(key);
    if (it == manager.multiplexes.end() || multiplex_dead(manager, *it->second)) return std::nullopt;
    return key;
}

// Returns a reference, so tracks of other kinds need a string that outlives the call: the static
// empty one.
const std::string& track_output_id(const Track& track) {
    static const std::string none;
    if (const auto* audio = track.audio()) return audio->output;
    if (const auto* click = track.click()) return click->output;
    return none;
}

namespace {

// Dereferences the lookup unchecked: `key` must come from live_device_key with the table unchanged
// since.
std::uint32_t rate_of(const PlaybackManager& manager, const std::string& key) {
    return manager.multiplexes.find(key)->second->sample_rate;
}

}  // namespace

std::optional<TrackRoute> route_track_to_output(const Track& track, const PlaybackManager& manager,
                                                const PlaybackStore& store) {
    const std::string& output_id = track_output_id(track);
    auto primary = find_output_by_id(store, output_id);
    if (!primary) {
        TLOG_ERROR(manager_log_target, "output not found for track", kv("output_id", output_id));
        return std::nullopt;
    }
    auto backup = find_output_by_id(store, primary->backup);
    if (auto key = live_device_key(manager, *primary)) {
        TrackRoute route;
        route.sample_rate = rate_of(manager, *key);
        if (backup) {
            // A backup on the primary's own device key would die together with it, so it gives no
            // twin.
            if (auto twin_key = live_device_key(manager, *backup); twin_key && *twin_key != *key) {
                route.twin_sample_rate = rate_of(manager, *twin_key);
                route.twin.emplace(std::move(*backup), std::move(*twin_key));
            }
        }
        route.output = std::move(*primary);
        route.device_key = std::move(*key);
        return route;
    }
    if (!backup) return std::nullopt;
    auto backup_key = live_device_key(manager, *backup);
    if (!backup_key) return std::nullopt;
    TLOG_WARN(manager_log_target, "output unavailable, using backup output", kv("output", primary->name),
              kv("backup", backup->name));
    TrackRoute route;
    route.sample_rate = rate_of(manager, *backup_key);
    // `output` is about to hold the backup, so the replaced output's id and volume are kept here.
    route.stands_in_for.emplace(primary->id, primary->volume);
    route.output = std::move(*backup);
    route.device_key = std::move(*backup_key);
    return route;
}

}  // namespace tolvane::engine::playback
