#pragma once
// OSC preset commands as text: a command built from a message's template and
// the value typed for its "{}", and a stored command text traced back to the
// preset message and value it was built from. Pure functions; any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/osc_preset.hpp"

namespace tolvane::ui::components::track_control {

// A message of a preset: its group's position and its position in the group,
// from 0.
struct PresetPick {
    std::size_t group = 0;
    std::size_t message = 0;
    friend bool operator==(const PresetPick&, const PresetPick&) = default;
};

// The message a command text is shown as, and what stands in its "{}" (possibly
// empty).
struct PresetMatch {
    PresetPick pick;
    std::string value;
    friend bool operator==(const PresetMatch&, const PresetMatch&) = default;
};

// `templ` with every "{}" replaced by `value`, inserted as it is.
std::string replace_braces(std::string_view templ, std::string_view value);

// How specific a matching template is: its length in bytes without its "{}"s,
// and whether it has none at all.
struct MatchScore {
    std::size_t literal_length = 0;
    bool exact = false;
};
MatchScore template_score(std::string_view templ) noexcept;
// Whether a later candidate replaces the best one so far: a longer literal
// part, or the same length and exact where the best is not. A full tie keeps
// the earlier one.
bool best_match_by_score(const MatchScore& best, const MatchScore& candidate) noexcept;

// The message `text` is shown as: the remembered pick while it names a message
// whose template still matches, else the most specific matching template, the
// first in preset order among equals; none when no template matches.
std::optional<PresetMatch> match_preset(const engine::OscPreset& preset, std::string_view text,
                                        std::optional<PresetPick> remembered);

// A list position as a dropdown value: decimal digits, an optional leading "+";
// none otherwise.
std::optional<std::size_t> read_position(std::string_view text) noexcept;

}  // namespace tolvane::ui::components::track_control
