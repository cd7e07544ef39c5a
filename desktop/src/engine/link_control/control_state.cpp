/*
 * Turns the cue manager's view of playback into the fields the control channels send, and raises
 * the sequence only when one of those fields differs from what is stored.
 */
#include "engine/link_control/control_state.hpp"

#include <algorithm>

#include "orrinlink/name_field.hpp"

namespace tolvane::engine::link_control {

LinkControlState& link_control_state() {
    static LinkControlState state;
    return state;
}

void update_link_control_state(LinkControlState& state, const std::optional<SelectedCue>& selected,
                               std::uint64_t playing_cues, bool pad_view, bool control_devices_enabled,
                               ControlClock::time_point now) {
    // The name as the peer will read it back: cut to 64 bytes on a character boundary.
    const std::string name = selected ? orrinlink::read_name_field(orrinlink::write_name_field(selected->name)) : "";
    const std::uint32_t number = selected ? selected->number : 0;
    std::uint16_t flags = 0;
    // Tells a selected cue with number 0 and an empty name from no selection, which stores the
    // same two values.
    if (selected) flags |= flag_selected;
    if (selected && selected->playing) flags |= flag_selected_playing;
    if (playing_cues > 0) flags |= flag_any_playing;
    if (pad_view) flags |= flag_pad_view;
    if (!control_devices_enabled) flags |= flag_control_devices_off;
    const auto playing = static_cast<std::uint16_t>(std::min<std::uint64_t>(playing_cues, 65535));
    std::lock_guard lock(state.mutex);
    // Compares the values as sent: a name change beyond the cut, or a count going from 70000 to
    // 70001 (both stored as 65535), is no change.
    if (state.name != name || state.number != number || state.flags != flags || state.playing != playing) {
        state.name = name;
        state.number = number;
        state.flags = flags;
        state.playing = playing;
        ++state.sequence;
    }
    // Marked even when nothing changed, because reply_due stops all replies once this time is a
    // second old.
    state.refreshed = now;
}

}  // namespace tolvane::engine::link_control
