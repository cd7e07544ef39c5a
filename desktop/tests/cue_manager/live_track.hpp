#pragma once
// A live track of the kind given, playing for `length` from `start` after its cue began; a
// sounding one carries the state its player would share.
#include <memory>

#include "engine/playback/live_playback.hpp"
#include "engine/playback/track_state.hpp"

namespace cue_manager_test {

inline tolvane::engine::playback::LiveTrack live_track(tolvane::engine::playback::LiveTrackKind kind,
                                                       core::Duration length, core::Duration start = {}) {
    using namespace tolvane::engine::playback;
    LiveTrack track;
    track.kind = kind;
    track.length = length;
    track.start = start;
    if (kind == LiveTrackKind::Sounding) track.shared = std::make_shared<TrackState>();
    return track;
}

}  // namespace cue_manager_test
