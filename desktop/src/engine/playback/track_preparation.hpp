#pragma once
// Preparing one planned track for a play: its settings adjusted for the play's crossfades and
// fade-in override, its TrackState made for the route's device (and for the backup twin's), and
// its file opened on the blocking pool under a 10-second limit each. Tracks due more than 60 s
// after the start point are not opened here; they get a TrackState only (deferred).
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/duration.hpp"
#include "engine/fade_curve.hpp"
#include "engine/playback/output_routing.hpp"
#include "engine/playback/play_plan.hpp"
#include "engine/playback/playback_services.hpp"
#include "engine/playback/track_start.hpp"
#include "engine/playback/track_state_creation.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::playback {

inline constexpr core::Duration defer_horizon = core::Duration::from_secs(60);
inline constexpr core::Duration file_open_limit = core::Duration::from_secs(10);

// Absent, prepared (file open, ring filling), or deferred (a TrackState only).
using TrackStart = std::variant<std::monostate, PreparedTrack, std::shared_ptr<TrackState>>;

struct TrackStartPair {
    TrackStart primary;
    TrackStart twin;
    bool open_timed_out = false;
};

struct PreparationSettings {
    bool single_track = false;
    core::Duration decode_ahead;
    std::optional<std::pair<core::Duration, FadeCurve>> fade_in_override;
    std::optional<core::Duration> earliest_audio_start;
    FadeCurve crossfade_curve = FadeCurve::EqualPower;
    core::Duration open_limit = file_open_limit;
    TrackFileOpener open_file;  // empty: the blocking pool
};

// What the operator is told of a track whose file was not ready to play within `file_open_limit`.
inline std::string slow_open_notice(const std::string& track_name) { return "Audio file took too long to open: " + track_name; }

// None for control and go tracks. Never fails otherwise: a failure is an absent start.
runtime::Task<std::optional<TrackStartPair>> prepare_track_pair(PreparationSettings settings, TrackPlan plan,
                                                                std::optional<TrackRoute> route, PlaybackStore* store);

}  // namespace tolvane::engine::playback
