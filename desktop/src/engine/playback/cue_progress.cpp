/*
 * Works out one moment of a live cue from its stored times: the cue's own seconds first, then the
 * tracks not yet done, then the loop restart and the end action. All of it uses the one clock
 * reading handed in, so the values of a pass agree with each other. `changed` is only ever raised
 * here, never cleared, so one flag can gather several cues.
 */
#include "engine/playback/cue_progress.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/playback/track_state.hpp"

namespace tolvane::engine::playback {

namespace {

double seconds_of(runtime::Duration d) { return std::chrono::duration<double>(d).count(); }

// Truncated to whole seconds: negative and NaN give 0, values past the range the maximum.
std::uint64_t whole_seconds(double seconds) {
    // Negated because NaN fails this comparison too and so gives 0.
    if (!(seconds > 0.0)) return 0;
    // The bound is 2 to the power 64; converting that or more to the integer type is undefined.
    if (seconds >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(seconds);
}

bool ends_with_prev(const std::string& key) { return key.size() >= 5 && key.ends_with("#prev"); }

// A timer with a length also counts as done once its span is over, even if its task still runs:
// start 2 s, length 10 s and offset 4 s end it at g = 8. With length zero only the task decides.
bool track_done_now(const std::string& key, const LiveTrack& track, double g, const TimerCompletion& timers) {
    switch (track.kind) {
    case LiveTrackKind::SkippedNoOutput:
    case LiveTrackKind::SkippedNoFile:
    case LiveTrackKind::Skipped:
        return true;
    case LiveTrackKind::Sounding:
        return track.shared && track.shared->finished.load(std::memory_order_relaxed) != 0;
    case LiveTrackKind::Timer: {
        const auto it = timers.find(key);
        if (it == timers.end() || it->second) return true;
        if (track.length.is_zero()) return false;
        return g >= track.start.saturating_add(track.length.saturating_sub(track.offset)).as_secs_f64();
    }
    }
    return true;
}

// Skipped rows matter only when nothing sounds. If one row lacks an output and another its file,
// even an automatic cue gets None, since a returning output cannot supply the file.
EndAction end_action_of(const LiveCue& cue) {
    if (!cue.looping || cue.length.is_zero() || cue.tracks.empty()) return EndAction::None;
    bool sounding = false, no_output = false, no_file = false;
    for (const auto& [key, track] : cue.tracks) {
        sounding |= track.kind == LiveTrackKind::Sounding;
        no_output |= track.kind == LiveTrackKind::SkippedNoOutput;
        no_file |= track.kind == LiveTrackKind::SkippedNoFile;
    }
    if (sounding || (!no_output && !no_file)) return EndAction::PlayAgain;
    if (!cue.automatic) return EndAction::None;
    return no_file ? EndAction::None : EndAction::PlayWhenOutputBack;
}

}  // namespace

CueProgress next_cue_progress(const std::string& cue_id, const LiveCue& cue, const ProgressClock& clock,
                              const TimerCompletion& timers, bool& changed) {
    CueProgress out;
    out.cue_id = cue_id;
    const bool begun = clock.now >= cue.start_instant;
    const double since = begun ? seconds_of(clock.now - cue.start_instant) : 0.0;
    const double latency = cue.start_latency.as_secs_f64();
    const double shown = std::max(cue.start_position.as_secs_f64() + since - latency, 0.0);

    double seconds = shown;
    std::uint64_t limit = cue.length.secs;
    // Until the start instant the previous iteration is still shown, counted on the wall clock
    // from its own start.
    if (cue.prev_length && !begun) {
        const std::int64_t wall = std::max<std::int64_t>(clock.wall_ms, 0);
        seconds = std::max(static_cast<double>(wall - cue.prev_started_at_ms) / 1000.0, 0.0);
        limit = cue.prev_length->secs;
    }
    const std::uint64_t e = whole_seconds(seconds);
    out.elapsed = core::Duration::from_secs(std::min(e, limit));
    // Both values come from the same whole-second limit and add up to it: a length of 10.7 s at
    // 4.9 s shows 4 and 6.
    out.remaining = core::Duration::from_secs(e > limit ? 0 : limit - e);
    if (out.elapsed != cue.elapsed || out.remaining != cue.remaining) changed = true;

    // Unlike `shown`, this goes negative before the start so that tracks can count down: 3 s ahead
    // with 0.1 s latency gives -3.1, and a track starting at 2 s shows 5 s to go.
    const double t = (begun ? since : -seconds_of(cue.start_instant - clock.now)) - latency;
    const double prev_shift = cue.prev_shift.as_secs_f64();
    for (const auto& [key, track] : cue.tracks) {
        if (track.done) continue;
        const double g = ends_with_prev(key) ? t + prev_shift : t;
        TrackProgress p{key, {}, {}, {}, false, track.started};
        const double start = track.start.as_secs_f64();
        if (track_done_now(key, track, g, timers)) {
            p.elapsed = track.length;
            p.done = true;
        } else if (g < start) {
            p.starts_in = core::Duration::from_secs(whole_seconds(start - g));
            p.remaining = track.length;
            out.active = true;
        } else {
            const std::uint64_t q = whole_seconds(std::max(track.offset.as_secs_f64() + (g - start), 0.0));
            p.elapsed = core::Duration::from_secs(std::min(q, track.length.secs));
            p.remaining = core::Duration::from_secs(q > track.length.secs ? 0 : track.length.secs - q);
            p.started = true;
            out.active = true;
        }
        if (!p.done && p.starts_in == track.starts_in && p.elapsed == track.elapsed && p.remaining == track.remaining &&
            p.started == track.started) {
            continue;
        }
        out.tracks.push_back(std::move(p));
        changed = true;
    }

    // With length 60 s and crossfade 2 s this holds from a shown 57.25 s on; the fired flag keeps
    // later passes from asking again.
    out.loop_restart_due = cue.looping && !cue.loop_restart_fired && begun && !cue.length.is_zero() &&
                           cue.crossfade.as_secs_f64() + loop_restart_lead_secs >= cue.length.as_secs_f64() - shown;
    out.end_action = end_action_of(cue);
    return out;
}

}  // namespace tolvane::engine::playback
