#pragma once
// Ending cues: `stop_cue` (one cue by its index in the cue list) and `stop_all_cues` (every
// playing cue, sparing locked ones unless forced). The caller holds the playback lock. Neither
// waits: the entries leave the live playback table, go and control timers are aborted, the
// timecode a cue runs is stopped, and every open multiplex is told to cancel the cue's tracks
// that have not begun and to fade out those that sound; the fades run in the audio callbacks.
//
// Both count before they look at the live table, so a play still preparing the cue sees the
// stop when it locks again and starts nothing.
#include <cstddef>
#include <optional>
#include <string>

#include "core/duration.hpp"
#include "engine/fade_curve.hpp"
#include "engine/playback/playback_manager.hpp"
#include "engine/playback/playback_services.hpp"

namespace tolvane::engine::playback {

// Absent fade or curve: the stop-fade settings.
struct StopFade {
    std::optional<core::Duration> fade;
    std::optional<FadeCurve> curve;
};

void stop_cue(PlaybackManager& manager, const PlaybackServices& services, std::size_t index, StopFade fade,
              bool keep_order);

void stop_all_cues(PlaybackManager& manager, const PlaybackServices& services, StopFade fade, bool force,
                   const std::optional<std::string>& keep_order_cue);

// Cancels (not begun) and fades out (sounding) the track `key` on every open multiplex.
void stop_track_everywhere(PlaybackManager& manager, const std::shared_ptr<TrackState>& track, core::Duration fade,
                           FadeCurve curve);

}  // namespace tolvane::engine::playback
