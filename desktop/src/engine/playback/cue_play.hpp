#pragma once
// Playing a cue: its tracks planned, routed to live outputs (with backup twins), their files
// opened without the playback lock, then, under the lock and only when no stop overtook the play,
// every track placed on its device's timeline relative to one anchor frame per device (so tracks
// of one cue are sample-aligned however long the opens took) and handed to the device's
// multiplex. Go and control tracks become timer tasks. The cue's entry goes to the live
// playback table last. A track whose analysis is replacing its source information is waited
// for before the cue is planned (source_wait.hpp).
//
// Play takes the lock three times: to stop what it replaces, to route, and to start.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "engine/events/main_window_event.hpp"
#include "engine/fade_curve.hpp"
#include "engine/playback/live_playback.hpp"
#include "engine/playback/playback_manager.hpp"
#include "engine/playback/playback_services.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::playback {

struct PlayScope {
    std::optional<std::size_t> single_track;  // a one-track preview of this track index
    std::optional<std::pair<core::Duration, FadeCurve>> fade_in_override;
    std::vector<GoStart> at_once;  // of the go track that asks for the play (GoTrackEvent); empty for any other
};

runtime::Task<void> schedule_cue_playback(PlaybackManager& manager, PlaybackServices services, PlayScope scope,
                                          std::size_t index, double position, PlayMode origin);

}  // namespace tolvane::engine::playback
