#pragma once
// Automatic names of control and go tracks, and the display texts of four enumerations.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cue.hpp"
#include "engine/devices.hpp"
#include "engine/eq.hpp"

namespace tolvane::engine {

// What refresh_auto_track_names reads of a project.
struct AutoNameInputs {
    std::span<const Cue> cues;
    std::span<const ControlDevice> control_devices;
    std::span<const MidiDevice> midi_devices;
    std::span<const TimecodeSource> timecode_sources;
};

struct TrackRename {
    std::size_t cue_index = 0;
    std::size_t track_index = 0;
    std::string name;
    friend bool operator==(const TrackRename&, const TrackRename&) = default;
};

// The renames due, in cue and track order: tracks with `autoname` whose derived name differs.
std::vector<TrackRename> refresh_auto_track_names(const AutoNameInputs& project);
// The same for the tracks of the cues at `cue_indices` alone (ascending, each below the cue
// count); go tracks still name their targets from the whole list.
std::vector<TrackRename> refresh_auto_track_names(const AutoNameInputs& project, std::span<const std::size_t> cue_indices);

std::string_view eq_band_type_label(BandType type) noexcept;
std::string_view trigger_mode_label(Trigger trigger) noexcept;
std::string_view frame_rate_label(FrameRate rate) noexcept;
std::string_view go_action_label(GoAction action) noexcept;

}  // namespace tolvane::engine
