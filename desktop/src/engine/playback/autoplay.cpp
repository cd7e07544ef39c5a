/*
 * Compares each cue's window with the local time and the cue's autoplay flags and gives at most
 * one verdict per cue. Nothing is changed here: the flags carry the state between passes, so a run
 * moves from Start through MarkWindowActive to an end verdict over several passes.
 */
#include "engine/playback/autoplay.hpp"

#include <optional>

namespace tolvane::engine::playback {

core::Duration local_time_of_day(std::int64_t unix_ms, std::int32_t utc_offset_secs) {
    constexpr std::int64_t day = 86'400;
    // Division truncates toward zero, so a negative remainder takes off one more second: -1 ms
    // gives -1 s, which the double modulo turns into 86399.
    const std::int64_t secs = unix_ms / 1000 - (unix_ms % 1000 < 0 ? 1 : 0) + utc_offset_secs;
    return core::Duration::from_secs(static_cast<std::uint64_t>(((secs % day) + day) % day));
}

namespace {

bool inside_window(core::Duration from, core::Duration until, core::Duration now) {
    if (from <= until) return from <= now && now <= until;
    // Across midnight one bound is enough: for 23:00 to 01:00, 00:30 passes through the second
    // test.
    return now >= from || now <= until;
}

std::optional<AutoplayVerdict> verdict_of(const Cue& cue, bool live, bool enabled, core::Duration now,
                                          const std::function<bool(const Cue&)>& under_analysis) {
    const core::Duration from = cue.starttime;
    const core::Duration until = cue.endtime;
    const bool point = from == until;
    // With autoplay switched off, a run still ends and its flags are cleared, but the cue is not
    // stopped.
    const AutoplayVerdict end =
        enabled && cue.autostop && !point ? AutoplayVerdict::EndRunAndStop : AutoplayVerdict::EndRun;
    const auto eligible = [&] {
        return enabled && cue.autostart && !live && !cue.finished && !(under_analysis && under_analysis(cue));
    };
    if (!inside_window(from, until, now)) {
        if (cue.autoplay_ran && cue.autoplay_window_active) return end;
        return std::nullopt;
    }
    if (!cue.autoplay_ran) {
        // The closing second starts nothing, or a run just ended at 10:05:00 could start again
        // within that second. A point window has no other second, so it is exempt.
        if ((point || now != until) && eligible()) return AutoplayVerdict::Start;
        return std::nullopt;
    }
    if (point || now != until) {
        if (!cue.autoplay_window_active) return AutoplayVerdict::MarkWindowActive;
        return std::nullopt;
    }
    // The last second of a window with distinct ends: the run ends there.
    if (cue.autoplay_window_active) return end;
    return std::nullopt;
}

}  // namespace

std::vector<AutoplayDecision> evaluate_autoplay(std::span<const Cue> cues, const LivePlayback& live, bool enabled,
                                                core::Duration time_of_day,
                                                const std::function<bool(const Cue&)>& under_analysis) {
    std::vector<AutoplayDecision> decisions;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        const Cue& cue = cues[i];
        const bool is_live = live.live_cues.contains(cue.id);
        if (const auto verdict = verdict_of(cue, is_live, enabled, time_of_day, under_analysis)) {
            decisions.push_back({cue.id, i, *verdict});
        }
    }
    return decisions;
}

}  // namespace tolvane::engine::playback
