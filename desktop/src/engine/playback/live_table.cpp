#include "engine/playback/live_table.hpp"

#include <memory>
#include <vector>

#include "engine/playback/track_state.hpp"

namespace tolvane::engine::playback {

namespace {

template <class Map>
auto find_in(const Map& map, std::string_view key) -> const typename Map::mapped_type* {
    const auto it = map.find(std::string(key));
    return it == map.end() ? nullptr : &it->second;
}

std::pair<const LiveCue*, const LiveTrack*> find_with_cue(const LivePlayback& table, std::string_view track_id) {
    const std::string* cue_id = find_in(table.track_cues, track_id);
    if (!cue_id) return {};
    const LiveCue* cue = find_in(table.live_cues, *cue_id);
    if (!cue) return {};
    return {cue, find_in(cue->tracks, track_id)};
}

// The track's state and its twin's, when the entry sounds.
std::vector<std::shared_ptr<TrackState>> sounding_states(const LiveTrack* entry) {
    if (!entry || entry->kind != LiveTrackKind::Sounding || !entry->shared) return {};
    std::vector<std::shared_ptr<TrackState>> states{entry->shared};
    if (auto twin = entry->shared->twin.load()) states.push_back(std::move(twin));
    return states;
}

}  // namespace

std::string previous_iteration_key(std::string_view track_id) {
    std::string key(track_id);
    key += "#prev";
    return key;
}

const LiveTrack* find_live_track(const LivePlayback& table, std::string_view track_id) {
    return find_with_cue(table, track_id).second;
}

const LiveTrack* find_live_track_shown(const LivePlayback& table, std::string_view track_id, std::int64_t now_ms) {
    const auto [cue, entry] = find_with_cue(table, track_id);
    if (!entry) return nullptr;
    if (cue->prev_length && entry->started_at_ms > std::max<std::int64_t>(now_ms, 0)) {
        const LiveTrack* previous = find_in(cue->tracks, previous_iteration_key(track_id));
        if (previous && !previous->done) return previous;
    }
    return entry;
}

core::Duration live_cue_length(const LivePlayback& table, std::string_view cue_id) {
    const LiveCue* cue = find_in(table.live_cues, cue_id);
    return cue ? cue->length : core::Duration{};
}

core::Duration live_cue_elapsed(const LivePlayback& table, std::string_view cue_id) {
    const LiveCue* cue = find_in(table.live_cues, cue_id);
    return cue ? cue->elapsed : core::Duration{};
}

core::Duration live_cue_remaining(const LivePlayback& table, std::string_view cue_id) {
    const LiveCue* cue = find_in(table.live_cues, cue_id);
    return cue ? cue->remaining : core::Duration{};
}

bool live_track_done(const LivePlayback& table, std::string_view track_id) {
    const LiveTrack* entry = find_live_track(table, track_id);
    return entry && entry->done;
}

core::Duration live_track_starts_in(const LivePlayback& table, std::string_view track_id, std::int64_t now_ms) {
    const LiveTrack* entry = find_live_track_shown(table, track_id, now_ms);
    return entry ? entry->starts_in : core::Duration{};
}

core::Duration live_track_elapsed(const LivePlayback& table, std::string_view track_id, std::int64_t now_ms) {
    const LiveTrack* entry = find_live_track_shown(table, track_id, now_ms);
    return entry ? entry->elapsed : core::Duration{};
}

core::Duration live_track_remaining(const LivePlayback& table, std::string_view track_id, std::int64_t now_ms) {
    const LiveTrack* entry = find_live_track_shown(table, track_id, now_ms);
    return entry ? entry->remaining : core::Duration{};
}

LiveTrackTiming live_track_timing(const LivePlayback& table, std::string_view track_id, std::int64_t now_ms) {
    const LiveTrack* entry = find_live_track_shown(table, track_id, now_ms);
    if (!entry) return {};
    return {entry->started_at_ms, entry->length.as_millis()};
}

std::shared_ptr<TrackState> live_track_handle(const LivePlayback& table, std::string_view track_id,
                                              std::int64_t now_ms) {
    const LiveTrack* entry = find_live_track_shown(table, track_id, now_ms);
    if (!entry || entry->kind != LiveTrackKind::Sounding) return nullptr;
    return entry->shared;
}

void set_live_track_volume(const LivePlayback& table, std::string_view track_id, double volume) {
    for (const auto& state : sounding_states(find_live_track(table, track_id))) {
        state->volume.store(volume, std::memory_order_relaxed);
    }
}

void set_live_output_volume(const LivePlayback& table, std::string_view output_id, double volume) {
    for (const auto& [cue_id, cue] : table.live_cues) {
        for (const auto& [key, entry] : cue.tracks) {
            for (const auto& state : sounding_states(&entry)) {
                if (state->output_id == output_id) state->output_volume.store(volume, std::memory_order_relaxed);
                if (state->linked_output_id == output_id) {
                    state->linked_output_volume.store(volume, std::memory_order_relaxed);
                }
            }
        }
    }
}

void set_live_track_eq(const LivePlayback& table, std::string_view track_id, const Equalizer& eq) {
    const auto states = sounding_states(find_live_track(table, track_id));
    if (states.empty()) return;
    const auto value = std::make_shared<const Equalizer>(eq);
    for (const auto& state : states) state->eq.store(value);
}

void set_live_track_envelope(const LivePlayback& table, std::string_view track_id,
                             std::span<const EnvelopePoint> points) {
    const auto states = sounding_states(find_live_track(table, track_id));
    if (states.empty()) return;
    const auto value = envelope_from_points(std::make_shared<const Envelope>(points.begin(), points.end()));
    for (const auto& state : states) state->envelope.store(value);
}

}  // namespace tolvane::engine::playback
