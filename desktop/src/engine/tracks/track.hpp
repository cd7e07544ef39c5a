#pragma once
// `Track`: the common part of every track of a cue (`Trigger`, `TrackTag`, ...) and its kind
// (`TrackKind`: AudioTrack, ControlTrack, GoTrack or ClickTrack, each in tracks/<kind>_track.hpp).
// New tracks with their starting values come from engine/track_edit.hpp.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/duration.hpp"
#include "engine/tracks/audio_track.hpp"
#include "engine/tracks/click_track.hpp"
#include "engine/tracks/control_track.hpp"
#include "engine/tracks/go_track.hpp"

namespace tolvane::engine {

// When a track starts within its cue; the timing rules are in engine/cue_timing.hpp.
enum class Trigger : std::uint8_t {
    AfterPreviousWithDelay = 0,  // when the previous track ends, plus delay
    ImmediateWithDelay = 1,      // when the cue starts, plus delay
    WithPreviousWithDelay = 2,   // when the previous track starts, plus delay
    AtMarker = 3,                // at the cue time of `marker`, plus delay
    EndAtMarker = 4,             // so that it ends at the cue time of `marker`, plus delay
    SyncToClick = 5,             // on a click beat (audio tracks); others as ImmediateWithDelay
};

// A tag condition: holds when the tag's `active` equals `requiresactive`.
struct TrackTag {
    std::string id{};
    bool requiresactive = true;
    friend bool operator==(const TrackTag&, const TrackTag&) = default;
};

// The alternatives keep this order: it is the order of the kinds everywhere.
using TrackKind = std::variant<AudioTrack, ControlTrack, GoTrack, ClickTrack>;

inline constexpr std::string_view default_audio_track_name = "Audio Track";
inline constexpr std::string_view default_control_track_name = "Control Track";
inline constexpr std::string_view default_go_track_name = "Go Track";
inline constexpr std::string_view default_click_track_name = "Click Track";

struct Track {
    std::string id{};
    std::string name{};
    Trigger trigger = Trigger::AfterPreviousWithDelay;
    core::Duration delay{};
    std::int32_t marker = 0;  // for AtMarker and EndAtMarker; 0 for none
    std::vector<TrackTag> tags{};
    bool autoname = false;  // name derived from the content (control and go tracks)
    TrackKind kind{};

    AudioTrack* audio() noexcept { return std::get_if<AudioTrack>(&kind); }
    const AudioTrack* audio() const noexcept { return std::get_if<AudioTrack>(&kind); }
    ControlTrack* control() noexcept { return std::get_if<ControlTrack>(&kind); }
    const ControlTrack* control() const noexcept { return std::get_if<ControlTrack>(&kind); }
    GoTrack* go() noexcept { return std::get_if<GoTrack>(&kind); }
    const GoTrack* go() const noexcept { return std::get_if<GoTrack>(&kind); }
    ClickTrack* click() noexcept { return std::get_if<ClickTrack>(&kind); }
    const ClickTrack* click() const noexcept { return std::get_if<ClickTrack>(&kind); }

    friend bool operator==(const Track&, const Track&) = default;
};

}  // namespace tolvane::engine
