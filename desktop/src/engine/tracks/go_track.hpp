#pragma once
// The go kind of a track (`GoTrack`) and what it does (`GoAction`).
#include <cstdint>
#include <string>

#include "core/duration.hpp"
#include "engine/fade_curve.hpp"

namespace tolvane::engine {

enum class GoAction : std::uint8_t {
    SelectCue = 0, PlayCue = 1, StopCue = 2, StopLoop = 3, StopAllCues = 4, StopAllCuesBefore = 5,
    TimecodeStart = 6, TimecodeStop = 7, Wait = 8
};

struct GoTrack {
    GoAction mode = GoAction::StopAllCuesBefore;
    std::string target{};  // cue id; the timecode source id for the timecode actions
    core::Duration fadeoverride{};
    FadeCurve fadecurve = FadeCurve::Linear;
    core::Duration startoverride{};  // for Wait: the time to wait, and the track's own length
    friend bool operator==(const GoTrack&, const GoTrack&) = default;
};

}  // namespace tolvane::engine
