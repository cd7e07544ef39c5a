#include "ui/components/waveform/waveform_menu.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ui/components/waveform/waveform_envelope.hpp"

namespace tolvane::ui::components::waveform {

std::vector<MenuEntry> menu_entries(bool on_marker, std::uint32_t marker_id, bool on_point) {
    std::vector<MenuEntry> entries;
    if (on_marker) {
        entries.push_back({MenuAction::remove_marker, fmt::format("Remove marker m{}", marker_id)});
    } else {
        if (on_point) entries.push_back({MenuAction::delete_automation_point, "Delete automation point"});
        entries.push_back({MenuAction::add_marker, "Add marker"});
        if (!on_point) entries.push_back({MenuAction::add_automation_point, "Add automation point here"});
        entries.push_back({MenuAction::set_start, "Set start time here"});
        entries.push_back({MenuAction::set_end, "Set end time here"});
    }
    entries.push_back({MenuAction::copy_automation, "Copy automation"});
    entries.push_back({MenuAction::paste_automation, "Paste automation"});
    return entries;
}

std::vector<engine::EnvelopePoint> pasted_envelope(std::span<const engine::EnvelopePoint> points,
                                                   std::optional<float> file_length_s) {
    std::vector<engine::EnvelopePoint> kept;
    kept.reserve(points.size());
    for (engine::EnvelopePoint p : points) {
        // A copied envelope can come from a project file: a point that is not a number would
        // reach the playing track, and a level beyond the scale could not be dragged back.
        if (!std::isfinite(p.position) || !std::isfinite(p.db)) continue;
        if (file_length_s && p.position > *file_length_s) continue;
        p.db = std::clamp(p.db, envelope_bottom_db, envelope_top_db);
        kept.push_back(p);
    }
    return kept;
}

}  // namespace tolvane::ui::components::waveform
