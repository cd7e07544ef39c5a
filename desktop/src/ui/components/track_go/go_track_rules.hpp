#pragma once
// What the go track editor (go_track.hpp) shows and stores, as plain functions: the action texts,
// which rows each action uses, what choosing an action resets, the cue and timecode options and the
// frame rate of the "Start At" field. No store, no UI; any thread.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "components/dropdown/dropdown.hpp"
#include "engine/cue.hpp"
#include "engine/devices.hpp"
#include "engine/tracks/go_track.hpp"

namespace tolvane::ui::components::track_go {

using engine::GoAction;
using engine::GoTrack;

// The nine actions in the order the Action list offers them.
inline constexpr GoAction go_actions[] = {
    GoAction::SelectCue,     GoAction::PlayCue,      GoAction::StopCue,
    GoAction::StopLoop,      GoAction::StopAllCues,  GoAction::StopAllCuesBefore,
    GoAction::TimecodeStart, GoAction::TimecodeStop, GoAction::Wait,
};
// The action whose label (engine::go_action_label) is exactly `text`; none for any other text.
std::optional<GoAction> go_action_from_label(std::string_view text) noexcept;

// The rows below "Action", in form order.
enum class GoRow { Cue, Timecode, StartAt, Duration, StartOverride, FadeInOverride, FadeOverride, FadeCurve };
std::vector<GoRow> go_rows(GoAction action);
// "Cue", "Timecode", "Start At", "Duration", "Start Override", "Fade In Override", "Fade Override",
// "Fade Curve".
std::string_view go_row_label(GoRow row) noexcept;

// Choosing an action, also the one already set: both overrides zero, the curve Linear, and the
// target empty, or the go track's own cue for the two Stop-All actions (they stop what came before
// the cue that holds them).
void choose_go_action(GoTrack& go, GoAction action, const std::string& own_cue_id);

// Every cue in list order: value its id, label its number in at least three digits, a blank and its
// name ("007 Intro", "1234 Outro").
std::vector<shared_ui::components::DropdownOption> cue_options(std::span<const engine::Cue> cues);
// What the form says below the Cue row of the go track `track_id` of cue `own_cue_id` when it
// closes a circle of go tracks along which no time passes (engine/go_cycles.hpp): "Plays in a
// circle with no time passing: 003 Here → 007 Intro → 003 Here. …"; none for any other go track.
std::optional<std::string> circle_warning(std::span<const engine::Cue> cues, std::string_view own_cue_id,
                                          std::string_view track_id);
// The sources a go track can start and stop: outputs under remote control, in project order; value
// the id, label the name.
std::vector<shared_ui::components::DropdownOption> timecode_options(std::span<const engine::TimecodeSource> sources);
// The rate of the first source (of all, listed or not) whose id is `target`; 25 fps without one.
engine::FrameRate start_at_rate(std::span<const engine::TimecodeSource> sources, std::string_view target) noexcept;

}  // namespace tolvane::ui::components::track_go
