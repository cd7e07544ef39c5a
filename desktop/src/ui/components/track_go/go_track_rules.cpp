/*
 * Plain functions that decide what the go track form shows and what a choice stores. An action's
 * label leads to its GoAction, go_rows turns that into the rows to show, and choose_go_action
 * resets the track's fields to suit it. The option builders turn cues and timecode sources into id
 * and label pairs, whose ids end up in the track's `target`.
 */
#include "ui/components/track_go/go_track_rules.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "engine/auto_names.hpp"
#include "engine/go_cycles.hpp"
#include "utility/shown_text.hpp"

namespace tolvane::ui::components::track_go {

std::optional<GoAction> go_action_from_label(std::string_view text) noexcept {
    for (GoAction a : go_actions)
        if (engine::go_action_label(a) == text) return a;
    return std::nullopt;
}

// The rows come back in the order the form shows them. The switch has no default, and a value
// outside the enum falls through to an empty list, which leaves the form with its "Action" row
// alone.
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

// `target` holds a cue's id for some actions and a timecode source's id for others, so it can't be
// carried over. Going from Play Cue to Timecode Start would otherwise leave a cue's id where a
// source's id is expected.
void choose_go_action(GoTrack& go, GoAction action, const std::string& own_cue_id) {
    go.fadeoverride = {};
    go.startoverride = {};
    go.fadecurve = engine::FadeCurve::Linear;
    const bool stops_all = action == GoAction::StopAllCues || action == GoAction::StopAllCuesBefore;
    go.target = stops_all ? own_cue_id : std::string();
    go.mode = action;
}

namespace {

std::string cue_label(const engine::Cue& cue) {
    return fmt::format("{:03} {}", cue.number, shared_ui::utility::shown_name(cue.name));
}

}  // namespace

std::vector<shared_ui::components::DropdownOption> cue_options(std::span<const engine::Cue> cues) {
    std::vector<shared_ui::components::DropdownOption> out;
    out.reserve(cues.size());
    for (const engine::Cue& cue : cues) out.push_back({cue.id, cue_label(cue)});
    return out;
}

std::optional<std::string> circle_warning(std::span<const engine::Cue> cues, std::string_view own_cue_id,
                                          std::string_view track_id) {
    // go_circle_through takes the cue's position in the list, not its id: the third cue gives 2.
    // An id that is not in the list gives no warning.
    const auto own = std::find_if(cues.begin(), cues.end(), [&](const engine::Cue& c) { return c.id == own_cue_id; });
    if (own == cues.end()) return std::nullopt;
    const auto circle = engine::go_circle_through(cues, static_cast<std::size_t>(own - cues.begin()), track_id);
    if (circle.empty()) return std::nullopt;
    std::vector<std::string> names;
    // The circle is a list of positions in `cues`, so it must be resolved against the same span
    // that was searched.
    for (const std::size_t i : circle) names.push_back(cue_label(cues[i]));
    return fmt::format("Plays in a circle with no time passing: {}. A cue of the circle is not started again at the "
                       "moment it started.",
                       fmt::join(names, " \u2192 "));
}

std::vector<shared_ui::components::DropdownOption> timecode_options(std::span<const engine::TimecodeSource> sources) {
    std::vector<shared_ui::components::DropdownOption> out;
    for (const engine::TimecodeSource& s : sources) {
        // Both conditions must hold: an output that is not under remote control is left out, and
        // so is a remote source that is not an output.
        if (s.kind == engine::TimecodeKind::Output && s.control == engine::TimecodeControl::Remote) {
            out.push_back({s.id, s.name});
        }
    }
    return out;
}

engine::FrameRate start_at_rate(std::span<const engine::TimecodeSource> sources, std::string_view target) noexcept {
    for (const engine::TimecodeSource& s : sources)
        if (s.id == target) return s.fps;
    // Reached when `target` names no source, as after Timecode Start is chosen and before a source
    // is picked, so the "Start At" field has a rate to count in from the beginning.
    return engine::FrameRate::Fps25;
}

}  // namespace tolvane::ui::components::track_go
