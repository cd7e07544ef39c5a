/*
 * Works out the plan of a play in two passes over the cue. The timing pass fixes a start and span
 * for each track that takes part; from these come the play length, the limited loop crossfade and
 * the shift of a loop replay. The second pass turns each timed track either into a plan with its
 * fades and file range or, when the start position lies beyond its end, into a skipped row. Track
 * order matters there, because a chained track writes its crossfade back into an audio plan made
 * before it.
 */
#include "engine/playback/play_plan.hpp"

#include <algorithm>
#include <cmath>

#include "core/log.hpp"
#include "engine/playback/playback_manager.hpp"

namespace tolvane::engine::playback {

using core::Duration;
using core::log::kv;

double clamp_position(double position) noexcept {
    // NaN needs its own test: it compares false with everything, so std::min would hand it on.
    if (std::isnan(position) || position < 0.0) return 0.0;
    return std::min(position, 1.0);
}

Duration limited_loop_crossfade(Duration loop_crossfade, Duration play_length) noexcept {
    const Duration least = Duration::from_millis(750);
    if (play_length < least) return {};
    const Duration room = play_length.saturating_sub(least);
    // Halved because a pass can fade at both ends, leaving at least 0.75 s between the fades. A
    // 2.75 s play has 2 s of room, so a 5 s crossfade shrinks to 1 s.
    return std::min(loop_crossfade, Duration::from_nanos(room.as_nanos_saturating() / 2));
}

namespace {

Duration scale(Duration d, double factor) {
    const double v = d.as_secs_f64() * factor;
    return v > 0.0 ? Duration::from_secs_f64(v) : Duration{};
}

// The audio that follows the track's end point in its file.
Duration after_room(const AudioTrack& audio) {
    // Without an end point, source info or a sample rate the room counts as zero, which also keeps
    // the division below from dividing by zero.
    if (audio.end.is_zero() || !audio.sourceinfo || audio.sourceinfo->samplerate == 0) return {};
    const Duration file = Duration::from_secs_f64(static_cast<double>(audio.sourceinfo->frames) /
                                                  static_cast<double>(audio.sourceinfo->samplerate));
    return file.saturating_sub(audio.end);
}

struct Timed {
    const Track* track;
    Duration start;
    Duration span;
};

// Starts and spans in track order (the timing pass).
std::vector<Timed> timing_pass(const Cue& cue, const PlanRequest& request, const TagTest& tag_test) {
    std::vector<Timed> timed;
    if (request.single_track) {
        const Track& track = cue.tracks[*request.single_track];
        const CueTimingTables tables = new_timing_tables(cue);
        // A start that cannot be resolved falls back to the base of the timing tables, so a
        // preview yields exactly one entry.
        const Duration start = track_start_time(tables, track, {}).value_or(tables.base);
        timed.push_back({&track, start, track_span_bound(tables, track, start)});
        return timed;
    }
    const CueSchedule schedule = cue_track_schedule(cue, tag_test);
    auto next = schedule.tracks.begin();
    for (const Track& track : cue.tracks) {
        // Walks the schedule and the cue side by side. This needs the schedule in cue order and
        // its pointers aimed at this very cue's tracks. A track missing from the schedule is
        // logged only if its tags all hold; one left out by its tags is passed over silently.
        if (next != schedule.tracks.end() && next->track == &track) {
            timed.push_back({&track, next->start, next->span});
            ++next;
        } else if (std::all_of(track.tags.begin(), track.tags.end(), [&](const TrackTag& t) { return tag_test(t); })) {
            TLOG_WARN(manager_log_target, "track skipped: marker or sync click not resolved", kv("track", track.id));
        }
    }
    return timed;
}

}  // namespace

CuePlan plan_cue(const Cue& source, const PlanRequest& request, const TagTest& tag_test) {
    CuePlan out;
    if (request.single_track && *request.single_track >= source.tracks.size()) {
        out.nothing_to_play = true;
        return out;
    }
    // A loop replay continues the timeline: no timecode pre-roll in front of it.
    Cue cue_copy;
    // The timed entries point into the tracks of whichever cue is chosen here, so the copy is
    // declared at function level to outlive them.
    const Cue* cue = &source;
    if (request.loop_again && !source.tcrunsource.empty()) {
        cue_copy = source;
        cue_copy.tcrunsource.clear();
        cue = &cue_copy;
    }
    const std::vector<Timed> timed = timing_pass(*cue, request, tag_test);
    // Where opening tracks sit on the timeline: after the timecode pre-roll if the cue runs
    // timecode, else at zero.
    const Duration origin = request.loop_again || cue->tcrunsource.empty() ? Duration{} : cue->tcpreroll;
    const Duration lc = cue->loop ? cue->loopcrossfade : Duration{};
    const Duration tc = cue->trackcrossfade;

    Duration latest_end, x;
    for (const Timed& t : timed) {
        latest_end = std::max(latest_end, t.start.saturating_add(t.span));
        if (cue->loopcrossfadeout && t.start == origin) {
            // An opening track can give only the audio that lies before its start point, and never
            // more than LC.
            if (const auto* audio = t.track->audio()) x = std::max(x, std::min(lc, audio->start));
        }
    }
    Duration play_length = latest_end;
    // When no track ends later than zero, the length comes from the track or the whole cue
    // instead. `front()` is valid for a preview, whose timing pass pushed one entry.
    if (play_length.is_zero()) {
        play_length = request.single_track ? track_length(*timed.front().track) : cue_total_duration(*cue, tag_test);
    }
    const Duration lc_limited = limited_loop_crossfade(lc, play_length);
    out.play_length = play_length;
    out.origin_shift = request.loop_again ? std::min(lc_limited, x) : Duration{};
    out.loop_overlap = cue->loopcrossfadeout ? std::min(lc_limited, x) : lc_limited;
    out.start_offset = scale(play_length, request.position);
    const Duration s = out.start_offset;

    // An index rather than a pointer, since `plans` may reallocate as it grows.
    std::optional<std::size_t> earlier_tc_plan;
    bool audio_seen = false;
    for (const Timed& t : timed) {
        const Track& track = *t.track;
        const auto* audio = track.audio();
        Duration start = t.start;
        Duration tc_fade_in;
        if (audio && !tc.is_zero()) {
            // Only an audio track that follows with no delay is crossfaded. Both sides get TC: the
            // latest planned audio track as its fade-out, this one as its minimum fade-in.
            const bool chained = track.trigger == Trigger::AfterPreviousWithDelay && track.delay.is_zero() && audio_seen;
            if (chained && earlier_tc_plan) {
                out.plans[*earlier_tc_plan].fade_out_override = tc;
                tc_fade_in = tc;
            }
        }
        TrackPlan plan{track, {}, {}, tc_fade_in, {}, {}, {}, 0.0};
        if (audio && !lc.is_zero()) {
            const bool reaches_end = start.saturating_add(t.span) >= latest_end;
            const bool opens_replay = request.has_loop_context && start.is_zero();
            if (!cue->loopcrossfadeout) {
                // Inside fades use the span itself, so no pre-roll or post-roll is added. A
                // chained track further on can still replace this fade-out with TC.
                plan.fade_out_override = reaches_end ? lc_limited : Duration{};
                if (opens_replay) plan.fade_in_minimum = lc_limited;
            } else {
                // Outside fades need audio beyond the end point, so the file limits them: with LC'
                // at 3 s and 2 s left in the file, post-roll and fade-out are both 2 s.
                if (reaches_end) plan.post_roll = plan.fade_out_override = std::min(lc_limited, after_room(*audio));
                if (opens_replay) plan.pre_roll = plan.fade_in_minimum = std::min(lc_limited, audio->start);
            }
        }
        double skipped_share = 0.0;
        if (!s.is_zero()) {
            const Duration end = start.saturating_add(t.span);
            // A track ending exactly at the start point counts as passed. It gets a finished row
            // in place of a plan, but still marks audio as seen.
            if (end <= s) {
                LiveTrack row;
                row.kind = LiveTrackKind::Skipped;
                row.start = start;
                row.length = t.span;
                row.scheduled_start = start;
                row.scheduled_end = end;
                row.done = true;
                out.passed.emplace_back(track.id, std::move(row));
                audio_seen = audio_seen || audio != nullptr;
                continue;
            }
            if (start < s) {
                // For a start point of 10 s, a track at 4 s with a 12 s span has 6 s behind it:
                // its share is 0.5 and it starts at once. A track at 15 s starts after 5 s.
                skipped_share = t.span.is_zero() ? 0.0 : s.saturating_sub(start).as_secs_f64() / t.span.as_secs_f64();
                start = {};
            } else {
                start = start.saturating_sub(s);
            }
        }
        plan.length = plan.pre_roll.saturating_add(t.span).saturating_add(plan.post_roll);
        const double length = plan.length.as_secs_f64();
        plan.start_fraction =
            length > 0.0 ? (t.span.as_secs_f64() * skipped_share + plan.pre_roll.as_secs_f64()) / length : 0.0;
        // In a replay with O at 2 s, an opening track with 2 s of pre-roll starts at 0, one with
        // 0.5 s at 1.5 s, and tracks without pre-roll move back by the full 2 s.
        plan.start = start.saturating_add(out.origin_shift.saturating_sub(plan.pre_roll));
        out.plans.push_back(std::move(plan));
        if (audio && !tc.is_zero()) earlier_tc_plan = out.plans.size() - 1;
        audio_seen = audio_seen || audio != nullptr;
    }
    return out;
}

}  // namespace tolvane::engine::playback
