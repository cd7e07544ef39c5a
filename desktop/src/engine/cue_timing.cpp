/*
 * Works out when the tracks of a cue start and how long they last, and derives the total duration
 * and a waveform overview from that. A pass walks the tracks in list order and carries
 * CueTimingTables along: track_start_time reads them, track_span_bound settles the length, and
 * record_track_timing then stores the result for the tracks that follow. A track can therefore
 * refer only to markers and clicks that stand before it in the list. cue_track_schedule makes up
 * to three such passes, because clicks that stop at a marker need marker times from an earlier
 * pass. The remaining functions evaluate volume envelopes, drop click references that cannot
 * resolve and fit a track to its analysed file.
 */
#include "engine/cue_timing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "engine/track_levels.hpp"

namespace tolvane::engine {
namespace {

using core::Duration;
// Wide enough for 64-bit seconds counted in nanoseconds; __extension__ keeps pedantic builds from
// warning about the non-standard type.
__extension__ using u128 = unsigned __int128;

// 1000 hours, the upper limit for a duration computed from a frame count.
constexpr std::uint64_t max_file_secs = 3'600'000;

u128 nanos_of(Duration d) noexcept { return static_cast<u128>(d.secs) * Duration::nanos_per_sec + d.nanos; }

Duration from_nanos128(u128 n) noexcept {
    const u128 secs = n / Duration::nanos_per_sec;
    if (secs > std::numeric_limits<std::uint64_t>::max()) return Duration::max_value();
    return {static_cast<std::uint64_t>(secs), static_cast<std::uint32_t>(n % Duration::nanos_per_sec)};
}

Duration times(Duration d, std::uint64_t k) noexcept {
    const u128 n = nanos_of(d);
    // Dividing the limit by k finds an overflow before the multiplication could wrap; k of 0 is
    // kept out of the division.
    if (k != 0 && n > std::numeric_limits<u128>::max() / k) return Duration::max_value();
    return from_nanos128(n * k);
}

float as_f32(Duration d) noexcept {
    return static_cast<float>(d.secs) + static_cast<float>(d.nanos) / 1e9f;
}

// A file's duration from its analysis; zero without a sample rate.
Duration file_duration(const SourceInfo& info) noexcept { return audio_frames_duration(info.frames, info.samplerate); }

}  // namespace

// None means the file has not been analysed; zero means it has, but without a usable sample rate
// or frames.
std::optional<Duration> audio_source_length(const AudioTrack& audio) noexcept {
    if (!audio.sourceinfo) return std::nullopt;
    return file_duration(*audio.sourceinfo);
}

namespace {

// Finds the start at which the sync marker falls on a bar line of the click, at least syncbeats
// beats after the click begins, and then applies the offset. With a 2 s bar, 0.5 s beats,
// syncbeats 1 and a marker 3.2 s into the played part, x is 3.7 s and 0.3 s are missing to the bar
// line. The track starts 0.8 s after the click, and the marker sounds at 4.0 s, on the second bar
// line after the click's start.
std::optional<Duration> sync_to_click_start(const CueTimingTables& tables, const AudioTrack& audio) {
    if (tables.sync_clicks.empty() || audio.syncmarker == 0 || audio.syncclick.empty()) return std::nullopt;
    const auto click = tables.sync_clicks.find(audio.syncclick);
    if (click == tables.sync_clicks.end()) return std::nullopt;
    const auto marker = std::find_if(audio.markers.begin(), audio.markers.end(),
                                     [&](const TrackMarker& m) { return m.id == audio.syncmarker; });
    if (marker == audio.markers.end()) return std::nullopt;
    // A marker outside the trimmed part is never played, so there is nothing to align. An end of
    // zero means the end of the file.
    if (marker->position < audio.start || (!audio.end.is_zero() && marker->position > audio.end)) return std::nullopt;

    const u128 beats = nanos_of(click->second.beat) * audio.syncbeats;
    const u128 bar = nanos_of(click->second.bar);
    if (bar == 0) return std::nullopt;  // cannot happen: a beat is at least 0.15 s
    const u128 x = nanos_of(marker->position.saturating_sub(audio.start)) + beats;
    // The outer remainder turns a full bar into zero; without it a marker already on a bar line
    // would start one bar late.
    const u128 to_bar_line = (bar - x % bar) % bar;
    Duration start = from_nanos128(nanos_of(click->second.start) + beats + to_bar_line);
    if (audio.syncoffset >= 0) {
        start = start.saturating_add(Duration::from_millis(static_cast<std::uint64_t>(audio.syncoffset)));
    } else {
        // Widened to 64 bits before the sign is changed, because the smallest 32-bit value has no
        // positive counterpart.
        start = start.saturating_sub(Duration::from_millis(static_cast<std::uint64_t>(-static_cast<std::int64_t>(audio.syncoffset))));
    }
    return start;
}

// Room for every marker and click of the cue, so a pass never rehashes.
void reserve_for(CueTimingTables& tables, const Cue& cue) {
    std::size_t markers = 0, clicks = 0;
    for (const Track& track : cue.tracks) {
        if (const auto* audio = track.audio()) markers += audio->markers.size();
        if (track.click() != nullptr) ++clicks;
    }
    tables.markers.reserve(markers);
    tables.sync_clicks.reserve(clicks);
}

// One timing pass over the cue with the given (possibly pre-filled) tables.
CueSchedule timing_pass(const Cue& cue, const TagTest& tag_test, CueTimingTables tables) {
    reserve_for(tables, cue);
    CueSchedule schedule;
    schedule.tracks.reserve(cue.tracks.size());
    bool audio_scheduled = false;
    for (const Track& track : cue.tracks) {
        // A track must pass the test for each of its tags; one without tags passes. A skipped
        // track is not recorded, so the next one chains to the track before it.
        if (!std::all_of(track.tags.begin(), track.tags.end(), [&](const TrackTag& tag) { return tag_test(tag); })) continue;
        auto start = track_start_time(tables, track, track.delay);
        if (!start) continue;
        const bool is_audio = track.audio() != nullptr;
        // The crossfade pulls the start forward only for an audio track that follows directly,
        // without a delay, once some earlier audio track is scheduled. If the previous track ends
        // at 60 s and the crossfade is 3 s, it starts at 57 s. This comes before the span and the
        // recording, so later tracks see the shifted start.
        if (is_audio && audio_scheduled && !cue.trackcrossfade.is_zero() &&
            track.trigger == Trigger::AfterPreviousWithDelay && track.delay.is_zero()) {
            *start = start->saturating_sub(cue.trackcrossfade);
        }
        const Duration span = track_span_bound(tables, track, *start);
        record_track_timing(tables, track, *start, span);
        // The entry points into cue.tracks, so the schedule is valid only while the cue lives and
        // its track list is unchanged.
        schedule.tracks.push_back({*start, &track, span});
        audio_scheduled = audio_scheduled || is_audio;
    }
    schedule.tables = std::move(tables);
    return schedule;
}

// The id points to the track's own string in the cue and must not outlive it.
struct ClickStop {
    const std::string* id;
    std::int32_t endmarker;
};

CueTimingTables tables_with_stops(const Cue& cue, const CueTimingTables& from, const std::vector<ClickStop>& clicks,
                                  const std::unordered_set<std::string>& left_out) {
    CueTimingTables tables = new_timing_tables(cue);
    for (const ClickStop& click : clicks) {
        if (left_out.contains(*click.id)) continue;
        // A click whose end marker got no time in the earlier pass receives no stop and keeps its
        // own length.
        if (const auto at = from.markers.find(click.endmarker); at != from.markers.end()) {
            tables.stops[*click.id] = at->second;
        }
    }
    return tables;
}

std::uint64_t to_index(float x) noexcept {
    // Written as a negated comparison so that NaN also gives 0. Converting NaN or an out-of-range
    // float to an integer is undefined, hence both guards; 1.8e19 lies just below 2^64.
    if (!(x > 0.0f)) return 0;
    if (x >= 1.8e19f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

}  // namespace

Duration audio_frames_duration(std::uint64_t frames, std::uint32_t sample_rate) noexcept {
    if (sample_rate == 0) return {};
    const double secs = static_cast<double>(frames) / static_cast<double>(sample_rate);
    return std::min(Duration::from_secs_f64(secs), Duration::from_secs(max_file_secs));
}

CueTimingTables new_timing_tables(const Cue& cue) {
    CueTimingTables tables;
    // With a run source the timeline begins at the preroll instead of zero. previous_start gets
    // the same value, so a first track that waits for a previous one starts there too.
    if (!cue.tcrunsource.empty()) tables.base = cue.tcpreroll;
    tables.previous_start = tables.base;
    return tables;
}

Duration click_beat_period(const ClickTrack& click) noexcept {
    // clamp would let NaN through, so it is replaced first. The limits keep a beat between 0.15 s
    // and 3 s, which also keeps bar lengths above zero.
    const double bpm = std::isnan(click.bpm) ? 120.0 : std::clamp(click.bpm, 20.0, 400.0);
    return Duration::from_secs_f64(60.0 / bpm);
}

// The length a track has by its own settings, before any stop at a marker. Audio that has not been
// analysed counts as zero.
Duration track_length(const Track& track) noexcept {
    return std::visit(
        [](const auto& kind) -> Duration {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, AudioTrack>) {
                if (!kind.sourceinfo) return {};
                const Duration end = kind.end.is_zero() ? file_duration(*kind.sourceinfo) : kind.end;
                return end.saturating_sub(kind.start);
            } else if constexpr (std::is_same_v<Kind, ControlTrack>) {
                // Of the control commands, only the grandMA text with a duration takes up time.
                if (const auto* grand_ma = std::get_if<GrandMaCommand>(&kind.command)) {
                    if (const auto* timed = std::get_if<GrandMaCustomDuration>(grand_ma)) return timed->duration;
                }
                return {};
            } else if constexpr (std::is_same_v<Kind, GoTrack>) {
                return kind.mode == GoAction::Wait ? kind.startoverride : Duration{};
            } else {
                // A beat count takes priority over the fixed length: 16 beats at 120 bpm last 8 s.
                return kind.beats == 0 ? kind.length : times(click_beat_period(kind), kind.beats);
            }
        },
        track.kind);
}

std::optional<Duration> track_start_time(const CueTimingTables& tables, const Track& track, Duration delay) {
    switch (track.trigger) {
        case Trigger::AfterPreviousWithDelay:
            return tables.previous_start.saturating_add(tables.previous_span).saturating_add(delay);
        case Trigger::ImmediateWithDelay: return tables.base.saturating_add(delay);
        case Trigger::WithPreviousWithDelay: return tables.previous_start.saturating_add(delay);
        case Trigger::AtMarker: {
            const auto at = tables.markers.find(track.marker);
            // Also the result for a marker that belongs to a later track or lies outside its
            // track's played part, since neither has been recorded at this point.
            if (at == tables.markers.end()) return std::nullopt;
            return at->second.saturating_add(delay);
        }
        case Trigger::EndAtMarker: {
            const auto at = tables.markers.find(track.marker);
            if (at == tables.markers.end()) return std::nullopt;
            // Counts back from the marker: a 4 s track ending at 10 s starts at 6 s. A track too
            // long for that starts at the base and runs past the marker.
            return std::max(tables.base, at->second.saturating_add(delay).saturating_sub(track_length(track)));
        }
        case Trigger::SyncToClick:
            // Audio takes its start from the click grid and its own offset, and the delay is not
            // used; other kinds start like an immediate track.
            if (const auto* audio = track.audio()) return sync_to_click_start(tables, *audio);
            return tables.base.saturating_add(delay);
    }
    return std::nullopt;
}

Duration track_span_bound(const CueTimingTables& tables, const Track& track, Duration start) {
    // A stop after the start replaces the track's length, whether that makes it shorter or longer.
    // A stop at or before the start is ignored.
    if (const auto stop = tables.stops.find(track.id); stop != tables.stops.end() && stop->second > start) {
        return stop->second.saturating_sub(start);
    }
    return track_length(track);
}

void record_track_timing(CueTimingTables& tables, const Track& track, Duration start, Duration span) {
    tables.previous_start = start;
    tables.previous_span = span;
    if (const auto* click = track.click()) {
        const Duration beat = click_beat_period(*click);
        // Zero beats per bar counts as one, so the bar that sync_to_click_start divides by is not
        // zero.
        tables.sync_clicks[track.id] = {start, beat, times(beat, std::max<std::uint32_t>(1, click->beatsperbar))};
    } else if (const auto* audio = track.audio()) {
        const Duration from = audio->start;
        // Without an analysis the span is zero and would hide the markers, so the upper limit is
        // lifted.
        const Duration to = audio->sourceinfo ? from.saturating_add(span) : Duration::max_value();
        for (const TrackMarker& marker : audio->markers) {
            if (marker.position >= from && marker.position <= to) {
                // Changes a position in the file to a time in the cue: a marker at 12 s in a track
                // trimmed to begin at 10 s and started at 30 s falls at 32 s.
                tables.markers[marker.id] = marker.position.saturating_sub(from).saturating_add(start);
            }
        }
    }
}

CueSchedule cue_track_schedule(const Cue& cue, const TagTest& tag_test) {
    std::vector<ClickStop> clicks;
    for (const Track& track : cue.tracks) {
        // An endmarker of 0 means the click has none.
        if (const auto* click = track.click(); click && click->endmarker != 0) clicks.push_back({&track.id, click->endmarker});
    }
    CueSchedule first = timing_pass(cue, tag_test, new_timing_tables(cue));
    if (clicks.empty()) return first;

    // Stopping a click at its end marker can move later tracks and so that very marker: run
    // again with the stops, and leave out the clicks whose stop did not settle.
    const CueTimingTables& t0 = first.tables;
    CueSchedule second = timing_pass(cue, tag_test, tables_with_stops(cue, t0, clicks, {}));
    const CueTimingTables& t1 = second.tables;
    std::unordered_set<std::string> unstable;
    for (const ClickStop& click : clicks) {
        const auto m0 = t0.markers.find(click.endmarker);
        const auto m1 = t1.markers.find(click.endmarker);
        const bool in0 = m0 != t0.markers.end();
        const bool in1 = m1 != t1.markers.end();
        // Unsettled means the marker appeared, vanished or moved once the stops were applied.
        // Example: a 10 s click is followed by a track with its end marker 2 s in, at 12 s.
        // Stopping the click at 12 s pushes that track and its marker to 14 s, so this stop is
        // dropped.
        bool moved = in0 != in1 || (in0 && m0->second != m1->second);
        const auto stop = t1.stops.find(*click.id);
        const auto grid = t1.sync_clicks.find(*click.id);
        // In this case the second pass ignored the stop, because the click now starts at or after
        // it.
        if (stop != t1.stops.end() && grid != t1.sync_clicks.end() && stop->second <= grid->second.start) moved = true;
        if (moved) unstable.insert(*click.id);
    }
    if (unstable.empty()) return second;
    // The remaining stops still use the marker times of the first pass, and this result is not
    // checked again.
    return timing_pass(cue, tag_test, tables_with_stops(cue, t0, clicks, unstable));
}

Duration cue_total_duration(const Cue& cue, const TagTest& tag_test) {
    Duration total;
    // Tracks can overlap, so the latest end need not belong to the last track. The total counts
    // from zero and so includes a preroll.
    for (const ScheduledTrack& s : cue_track_schedule(cue, tag_test).tracks) total = std::max(total, s.start.saturating_add(s.span));
    return total;
}

// Looks only at whether a start can be found, so tags, stops and the crossfade play no part. An
// unresolved track is not recorded; tracks that depend on its markers are therefore listed as
// well.
std::vector<std::string> unresolved_track_ids(const Cue& cue) {
    std::vector<std::string> ids;
    CueTimingTables tables = new_timing_tables(cue);
    for (const Track& track : cue.tracks) {
        const auto start = track_start_time(tables, track, track.delay);
        if (!start) {
            ids.push_back(track.id);
            continue;
        }
        record_track_timing(tables, track, *start, track_length(track));
    }
    return ids;
}

std::vector<float> cue_waveform_overview(const Cue& cue, const TagTest& tag_test) {
    const CueSchedule schedule = cue_track_schedule(cue, tag_test);
    Duration total;
    for (const ScheduledTrack& s : schedule.tracks) total = std::max(total, s.start.saturating_add(s.span));
    const float length = as_f32(total);
    if (!(length > 0.0f)) return {};

    std::vector<float> bins(overview_bins, 0.0f);
    bool any = false;
    for (const ScheduledTrack& s : schedule.tracks) {
        const AudioTrack* audio = s.track->audio();
        if (audio == nullptr || !audio->peaks || audio->peaks->peaks.empty() || audio->peaks->frames_per_peak == 0 ||
            s.span.is_zero()) {
            continue;
        }
        // Separates a cue without drawable audio, which gives an empty list, from a silent one,
        // which gives bins of zero.
        any = true;
        const WaveformPeaks& peaks = *audio->peaks;
        const float track_start = as_f32(s.start);
        const float track_end = as_f32(s.start.saturating_add(s.span));
        const float file_start = as_f32(audio->start);
        // Peaks per second of the file: 48000 Hz with 480 frames per peak gives 100.
        const float rate = static_cast<float>(peaks.sample_rate) / static_cast<float>(peaks.frames_per_peak);
        const float gain = static_cast<float>(audio->volume) * peaks.level;
        for (std::size_t i = 0; i < overview_bins; ++i) {
            const float b0 = length * (static_cast<float>(i) / static_cast<float>(overview_bins));
            const float b1 = length * (static_cast<float>(i + 1) / static_cast<float>(overview_bins));
            if (b0 >= track_end || track_start >= b1) continue;
            // The part of the bin that the track covers, as seconds in the file, because the peaks
            // and the envelope are looked up by file position.
            const float t0 = std::max(b0, track_start) - track_start + file_start;
            const float t1 = std::min(b1, track_end) - track_start + file_start;
            const std::uint64_t i0 = to_index(t0 * rate);
            // Adding one includes the peak the bin ends in, so a bin narrower than a peak still
            // finds one: at 100 peaks per second, 1.204 s to 1.206 s reads peak 120.
            const std::uint64_t i1 = std::min<std::uint64_t>(to_index(t1 * rate + 1.0f), peaks.peaks.size());
            if (i1 <= i0) continue;
            float m = 0.0f;
            for (std::uint64_t k = i0; k < i1; ++k) {
                if (peaks.peaks[k] > m) m = peaks.peaks[k];  // NaN compares false and is passed over
            }
            const float v = m * gain * envelope_gain_at(audio->envelope, t0);
            // Overlapping tracks do not add up; the loudest one sets the bin.
            if (!std::isnan(v)) bins[i] = std::max(bins[i], v);
        }
    }
    if (!any) return {};
    const float top = *std::max_element(bins.begin(), bins.end());
    if (top > 0.0f) {
        // Scales the loudest bin to 1, and the exponent lowers the quieter ones further: a quarter
        // of the top becomes 0.125.
        for (float& bin : bins) bin = std::pow(bin / top, 1.5f);
    }
    return bins;
}

// Gain of the envelope at x, interpolated in dB and then made linear; the points must be sorted by
// position. Between 0 dB at 10 and -12 dB at 20, x = 15 gives -6 dB, a factor of about 0.5.
// Outside the points the nearest end value holds, and no points means a gain of 1.
float envelope_gain_at(std::span<const EnvelopePoint> points, float x) noexcept {
    const auto gain = [](float db) { return std::pow(10.0f, db / 20.0f); };
    const std::size_t n = points.size();
    if (n == 0) return 1.0f;
    if (n == 1 || x <= points.front().position) return gain(points.front().db);
    if (x >= points.back().position) return gain(points.back().db);
    const auto below = std::lower_bound(points.begin(), points.end(), x,
                                        [](const EnvelopePoint& p, float v) { return p.position < v; });
    // Keeps both k - 1 and k inside the list, even when x is NaN and the search returns the first
    // point.
    const std::size_t k = std::clamp<std::size_t>(static_cast<std::size_t>(below - points.begin()), 1, n - 1);
    const EnvelopePoint& p0 = points[k - 1];
    const EnvelopePoint& p1 = points[k];
    // Two points at the same position would divide by zero, so the first one's level is taken.
    const float level = p0.position < p1.position
                            ? p0.db + (p1.db - p0.db) * (x - p0.position) / (p1.position - p0.position)
                            : p0.db;
    return gain(level);
}

void prune_sync_click_refs(std::vector<Track>& tracks) {
    std::unordered_set<std::string> clicks_seen;
    for (Track& track : tracks) {
        // Only clicks earlier in the list count, as in a timing pass, so moving a click below its
        // audio track clears the reference. The other sync fields stay as they are.
        if (auto* audio = track.audio(); audio && !audio->syncclick.empty() && !clicks_seen.contains(audio->syncclick)) {
            audio->syncclick.clear();
        } else if (track.click() != nullptr) {
            clicks_seen.insert(track.id);
        }
    }
}

void apply_source_info(AudioTrack& track, SourceInfo info, bool adjust) {
    if (adjust) {
        track.volume = capped_gain(track.volume, true_peak_ceiling(info.truepeakdb));
        const Duration duration = file_duration(info);
        // A zero duration says nothing about the file's length, so the trim points are left alone.
        if (!duration.is_zero()) {
            // An end past the file goes back to zero, which means the file's end; a start at or
            // past the end would leave nothing to play and goes back to the beginning.
            if (track.end > duration) track.end = {};
            if (track.start >= duration) track.start = {};
        }
    }
    // Moved last, because the steps above still read info.
    track.sourceinfo = std::move(info);
}

}  // namespace tolvane::engine
