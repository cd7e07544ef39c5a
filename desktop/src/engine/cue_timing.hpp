#pragma once
// Cue timing: when each track of a cue starts and how long it spans (`cue_track_schedule`,
// `CueSchedule`, `CueTimingTables`), the cue's duration, its unresolved tracks, its 400-point
// overview, and the per-track helpers shared with playback. Pure functions, no I/O.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/duration.hpp"
#include "engine/cue.hpp"

namespace tolvane::engine {

// The click grid a synchronised audio track follows.
struct SyncClick {
    core::Duration start;       // the click track's start in the cue
    core::Duration beat;        // beat period
    core::Duration bar;         // beat period x max(1, beatsperbar)
    friend bool operator==(const SyncClick&, const SyncClick&) = default;
};

// The state of one timing pass.
struct CueTimingTables {
    std::unordered_map<std::int32_t, core::Duration> markers;    // marker id -> cue time
    std::unordered_map<std::string, SyncClick> sync_clicks;      // click track id -> grid
    std::unordered_map<std::string, core::Duration> stops;       // track id -> stop time
    core::Duration base;            // tcpreroll with a timecode run source, else zero
    core::Duration previous_start;  // of the last recorded track; starts at base
    core::Duration previous_span;
};

struct ScheduledTrack {
    core::Duration start;
    const Track* track = nullptr;  // into the cue; valid while the cue is unchanged
    core::Duration span;
};

struct CueSchedule {
    CueTimingTables tables;
    std::vector<ScheduledTrack> tracks;  // in track order
};

// Answers whether one tag condition holds.
using TagTest = std::function<bool(const TrackTag&)>;

// Fresh tables for a cue (base from the timecode pre-roll).
CueTimingTables new_timing_tables(const Cue& cue);

// `frames` at `sample_rate` as a time in an audio file: zero without a rate, at most 3,600,000 s.
core::Duration audio_frames_duration(std::uint64_t frames, std::uint32_t sample_rate) noexcept;
// The length of the track's audio file from its analysis; none before the file is analysed.
std::optional<core::Duration> audio_source_length(const AudioTrack& audio) noexcept;
// The track's own length.
core::Duration track_length(const Track& track) noexcept;
// Beat period of a click track: 60 / bpm with bpm limited to 20..400 and NaN as 120.
core::Duration click_beat_period(const ClickTrack& click) noexcept;
// Start of a track in the current pass; none when its reference does not resolve.
std::optional<core::Duration> track_start_time(const CueTimingTables& tables, const Track& track,
                                               core::Duration delay);
// Span of a track starting at `start`: until its stop when one lies after the start, else its length.
core::Duration track_span_bound(const CueTimingTables& tables, const Track& track, core::Duration start);
// Records a scheduled track: previous start/span, click grids and audio markers.
void record_track_timing(CueTimingTables& tables, const Track& track, core::Duration start, core::Duration span);

CueSchedule cue_track_schedule(const Cue& cue, const TagTest& tag_test);
core::Duration cue_total_duration(const Cue& cue, const TagTest& tag_test);
// Ids of tracks that can never start (broken marker or sync-click references), in track order.
std::vector<std::string> unresolved_track_ids(const Cue& cue);

inline constexpr std::size_t overview_bins = 400;
// 400 values in 0..1 (or empty when nothing has peaks).
std::vector<float> cue_waveform_overview(const Cue& cue, const TagTest& tag_test);

// Linear gain of a volume envelope at `position` seconds; points in position order.
float envelope_gain_at(std::span<const EnvelopePoint> points, float position) noexcept;

// Drops sync-click references to click tracks that do not come earlier in the list.
void prune_sync_click_refs(std::vector<Track>& tracks);

// Stores new analysis results; with `adjust`, caps the volume so the true peak stays at or
// below -1 dBTP and pulls start/end back inside the new file length.
void apply_source_info(AudioTrack& track, SourceInfo info, bool adjust);

}  // namespace tolvane::engine
