#pragma once
// Reading and editing the live playback table (live_playback.hpp) by id: the two lookups every
// view uses, the readers of rows, pads and editors, and the live edits that change a sounding
// track's volume, output volume, EQ and envelope without restarting it.
//
// UI thread only. The edits read the table without changing it (no store write follows); they
// write the track's shared `TrackState` and then its backup twin's, through the track's live
// fields, so the audio callback never waits for them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/duration.hpp"
#include "engine/eq.hpp"
#include "engine/playback/live_playback.hpp"
#include "engine/tracks/audio_track.hpp"

namespace tolvane::engine::playback {

// "{track id}#prev": the previous iteration of a crossfaded looping cue.
std::string previous_iteration_key(std::string_view track_id);

// track_cues -> live_cues -> tracks; none on a miss at any step.
const LiveTrack* find_live_track(const LivePlayback& table, std::string_view track_id);
// As find_live_track, but while the track's new iteration has not begun (its `started_at_ms`
// still lies after `now_ms`) the "#prev" entry is shown instead, if it is still playing.
const LiveTrack* find_live_track_shown(const LivePlayback& table, std::string_view track_id, std::int64_t now_ms);

// Readers: zero or false when the id matches nothing.
core::Duration live_cue_length(const LivePlayback& table, std::string_view cue_id);
core::Duration live_cue_elapsed(const LivePlayback& table, std::string_view cue_id);
core::Duration live_cue_remaining(const LivePlayback& table, std::string_view cue_id);
bool live_track_done(const LivePlayback& table, std::string_view track_id);
core::Duration live_track_starts_in(const LivePlayback& table, std::string_view track_id, std::int64_t now_ms);
core::Duration live_track_elapsed(const LivePlayback& table, std::string_view track_id, std::int64_t now_ms);
core::Duration live_track_remaining(const LivePlayback& table, std::string_view track_id, std::int64_t now_ms);
struct LiveTrackTiming {
    std::int64_t started_at_ms = 0;
    std::uint64_t length_ms = 0;
    friend bool operator==(const LiveTrackTiming&, const LiveTrackTiming&) = default;
};
LiveTrackTiming live_track_timing(const LivePlayback& table, std::string_view track_id, std::int64_t now_ms);
// The shown entry's track state (for the playhead); none unless it sounds.
std::shared_ptr<TrackState> live_track_handle(const LivePlayback& table, std::string_view track_id,
                                              std::int64_t now_ms);

// Live edits. Each does nothing when the entry is missing or does not sound.
void set_live_track_volume(const LivePlayback& table, std::string_view track_id, double volume);
// Every sounding track ("#prev" included) on `output_id` as its output or as its backup output.
void set_live_output_volume(const LivePlayback& table, std::string_view output_id, double volume);
// One EQ value, shared by the track and its twin.
void set_live_track_eq(const LivePlayback& table, std::string_view track_id, const Equalizer& eq);
// One envelope list (cleaned only when it needs it), shared by the track and its twin.
void set_live_track_envelope(const LivePlayback& table, std::string_view track_id,
                             std::span<const EnvelopePoint> points);

}  // namespace tolvane::engine::playback
