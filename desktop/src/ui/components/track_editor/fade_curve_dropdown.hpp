#pragma once
// The dropdown that chooses a fade curve, shared by the audio track editor's two curve rows and the
// go track editor's "Fade Curve" row. It owns nothing: it shows `curve` and hands the operator's
// choice to `on_change`. UI thread only.
#include <optional>
#include <string_view>

#include "engine/fade_curve.hpp"
#include "reactive/callback.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::components::track_editor {

using engine::FadeCurve;

struct FadeCurveDropdownProps {
    FadeCurve curve = FadeCurve::Linear;
    reactive::Callback<FadeCurve> on_change;
    friend bool operator==(const FadeCurveDropdownProps&, const FadeCurveDropdownProps&) = default;
};

// One `dropdown` that fills its cell, with the options "Equal Power", "Linear", "Exponential" and
// "S Curve" (value and label alike), showing the text of `curve`. A chosen value is compared
// exactly with the four texts; any other text calls nothing.
reactive::Element fade_curve_dropdown(const FadeCurveDropdownProps& props);

// "Equal Power", "Linear", "Exponential" or "S Curve"; the empty text for a byte outside 0..3.
std::string_view fade_curve_text(FadeCurve curve) noexcept;
// The curve of one of those four texts, exactly (case and blanks count); none for any other.
std::optional<FadeCurve> fade_curve_from_text(std::string_view text) noexcept;

}  // namespace tolvane::ui::components::track_editor
