/*
 * Works on a copy of the cue's tracks, with those that had started by the given moment moved last;
 * the cue itself stays as it is.
 */
#include "engine/playback/after_play_order.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "engine/cue_timing.hpp"

namespace tolvane::engine::playback {

std::optional<std::vector<Track>> after_play_order(const Cue& cue, const LiveCue& entry, std::int64_t now_ms) {
    if (entry.track_preview || !cue.shuffleafterplay) return std::nullopt;
    now_ms = std::max<std::int64_t>(now_ms, 0);
    std::set<std::string, std::less<>> started;
    for (const auto& [id, row] : entry.tracks) {
        switch (row.kind) {
            case LiveTrackKind::Sounding:
                // A sounding row without the flag counts once its start time is reached: 5000 has
                // started at 5000, 5001 has not.
                if (row.started || row.started_at_ms <= now_ms) started.insert(id);
                break;
            case LiveTrackKind::SkippedNoOutput:
            case LiveTrackKind::SkippedNoFile:
            case LiveTrackKind::Skipped: break;
            default:
                if (row.started) started.insert(id);
        }
    }
    if (started.empty()) return std::nullopt;
    std::vector<Track> tracks = cue.tracks;
    // Tracks that pass the test go in front: A, B, C, D with A and C started becomes B, D, A, C.
    std::stable_partition(tracks.begin(), tracks.end(), [&](const Track& t) { return !started.contains(t.id); });
    prune_sync_click_refs(tracks);
    return tracks;
}

}  // namespace tolvane::engine::playback
