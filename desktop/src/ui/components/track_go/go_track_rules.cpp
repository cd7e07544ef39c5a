#include "ui/components/track_go/go_track_rules.hpp"

#include <fmt/format.h>

#include "engine/auto_names.hpp"
#include "utility/shown_text.hpp"

namespace tolvane::ui::components::track_go {

std::optional<GoAction> go_action_from_label(std::string_view text) noexcept {
    for (GoAction a : go_actions)
        if (engine::go_action_label(a) == text) return a;
    return std::nullopt;
}

std::vector<GoRow> go_rows(GoAction action) {
    switch (action) {
        case GoAction::SelectCue:
        case GoAction::StopLoop:
            return {GoRow::Cue};
        case GoAction::PlayCue:
            return {GoRow::Cue, GoRow::StartOverride, GoRow::FadeInOverride, GoRow::FadeCurve};
        case GoAction::StopCue:
            return {GoRow::Cue, GoRow::FadeOverride, GoRow::FadeCurve};
        case GoAction::StopAllCues:
        case GoAction::StopAllCuesBefore:
            return {GoRow::FadeOverride, GoRow::FadeCurve};
        case GoAction::TimecodeStart:
            return {GoRow::Timecode, GoRow::StartAt};
        case GoAction::TimecodeStop:
            return {GoRow::Timecode};
        case GoAction::Wait:
            return {GoRow::Duration};
    }
    return {};
}

std::string_view go_row_label(GoRow row) noexcept {
    switch (row) {
        case GoRow::Cue:
            return "Cue";
        case GoRow::Timecode:
            return "Timecode";
        case GoRow::StartAt:
            return "Start At";
        case GoRow::Duration:
            return "Duration";
        case GoRow::StartOverride:
            return "Start Override";
        case GoRow::FadeInOverride:
            return "Fade In Override";
        case GoRow::FadeOverride:
            return "Fade Override";
        case GoRow::FadeCurve:
            return "Fade Curve";
    }
    return {};
}

void choose_go_action(GoTrack& go, GoAction action, const std::string& own_cue_id) {
    go.fadeoverride = {};
    go.startoverride = {};
    go.fadecurve = engine::FadeCurve::Linear;
    const bool stops_all = action == GoAction::StopAllCues || action == GoAction::StopAllCuesBefore;
    go.target = stops_all ? own_cue_id : std::string();
    go.mode = action;
}

std::vector<shared_ui::components::DropdownOption> cue_options(std::span<const engine::Cue> cues) {
    std::vector<shared_ui::components::DropdownOption> out;
    out.reserve(cues.size());
    for (const engine::Cue& cue : cues)
        out.push_back({cue.id, fmt::format("{:03} {}", cue.number, shared_ui::utility::shown_name(cue.name))});
    return out;
}

std::vector<shared_ui::components::DropdownOption> timecode_options(std::span<const engine::TimecodeSource> sources) {
    std::vector<shared_ui::components::DropdownOption> out;
    for (const engine::TimecodeSource& s : sources) {
        if (s.kind == engine::TimecodeKind::Output && s.control == engine::TimecodeControl::Remote) {
            out.push_back({s.id, s.name});
        }
    }
    return out;
}

engine::FrameRate start_at_rate(std::span<const engine::TimecodeSource> sources, std::string_view target) noexcept {
    for (const engine::TimecodeSource& s : sources)
        if (s.id == target) return s.fps;
    return engine::FrameRate::Fps25;
}

}  // namespace tolvane::ui::components::track_go
