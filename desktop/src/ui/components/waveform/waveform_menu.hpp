#pragma once
// The waveform editor's right-click menu as rules: which entries it offers for what lies under the
// pointer, where "Set start time here" and "Set end time here" put the trims (at least 10 ms apart,
// as dragging the handles keeps them), and which envelope points "Paste automation" takes. Pure
// functions; the component runs the actions on the track.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/duration.hpp"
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

// The start a press at `at` sets: no later than 10 ms before the effective end (the track's end,
// else the file's, else no limit).
core::Duration start_here(core::Duration at, core::Duration end, core::Duration file_length);

// The end a press at `at` sets: no earlier than 10 ms after the start; zero (the end of the file)
// at or past the file's end.
core::Duration end_here(core::Duration at, core::Duration start, core::Duration file_length);

// The points "Paste automation" puts in place of the envelope, in their order and at their
// times: none that is not a number, none after the end of the file where its length is known,
// levels held to the envelope's scale.
std::vector<engine::EnvelopePoint> pasted_envelope(std::span<const engine::EnvelopePoint> points,
                                                   std::optional<float> file_length_s);

}  // namespace tolvane::ui::components::waveform
