#pragma once
// LinkControlState: what a commanding peer (the mixing product) is told about this desk's
// playback: the selected cue's name and number, state flags and the count of playing cues, with
// a sequence raised on every change. One per process behind its own lock; the cue manager
// refreshes it on every pass (UI thread), each control channel reads it once per loop. Neither
// holds the lock across input or output.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace tolvane::engine::link_control {

using ControlClock = std::chrono::steady_clock;

inline constexpr std::uint16_t flag_selected = 1;
inline constexpr std::uint16_t flag_selected_playing = 2;
inline constexpr std::uint16_t flag_any_playing = 4;
inline constexpr std::uint16_t flag_pad_view = 8;
inline constexpr std::uint16_t flag_control_devices_off = 16;

struct LinkControlState {
    std::mutex mutex;
    std::string name;
    std::uint32_t number = 0;
    std::uint16_t flags = 0;
    std::uint16_t playing = 0;
    std::uint64_t sequence = 0;
    std::optional<ControlClock::time_point> refreshed;
};

LinkControlState& link_control_state();

struct SelectedCue {
    std::string name;
    std::uint32_t number = 0;
    bool playing = false;
};

// The cue manager's refresh: stores what changed (raising the sequence), always marks the time.
void update_link_control_state(LinkControlState& state, const std::optional<SelectedCue>& selected,
                               std::uint64_t playing_cues, bool pad_view, bool control_devices_enabled,
                               ControlClock::time_point now);

}  // namespace tolvane::engine::link_control
