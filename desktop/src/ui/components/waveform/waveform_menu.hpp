#pragma once
// The waveform editor's right-click menu as rules: which entries it offers for what lies under the
// pointer and which envelope points "Paste automation" takes ("Set start time here" and "Set end
// time here" use the trim limits of waveform_edits). Pure functions; the component runs the
// actions on the track.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/tracks/audio_track.hpp"

namespace tolvane::ui::components::waveform {

enum class MenuAction : std::uint8_t {
    remove_marker,
    delete_automation_point,
    add_marker,
    add_automation_point,
    set_start,
    set_end,
    copy_automation,
    paste_automation,
};

struct MenuEntry {
    MenuAction action;
    std::string label;
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

// The entries of a menu opened on a marker (its id, 0 when the index has left the list), on an
// envelope point, or on the waveform itself.
std::vector<MenuEntry> menu_entries(bool on_marker, std::uint32_t marker_id, bool on_point);

// The points "Paste automation" puts in place of the envelope, in their order and at their
// times: none that is not a number, none after the end of the file where its length is known,
// levels held to the envelope's scale.
std::vector<engine::EnvelopePoint> pasted_envelope(std::span<const engine::EnvelopePoint> points,
                                                   std::optional<float> file_length_s);

}  // namespace tolvane::ui::components::waveform
