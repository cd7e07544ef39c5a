/*
 * One table pairs each fade curve with the text shown for it. Both lookups and the option list
 * read that table, so a text picked from the list leads back to the curve it came from. The
 * dropdown turns the current curve into text for display and the chosen text back into a curve
 * before it calls `on_change`.
 */
#include "ui/components/track_editor/fade_curve_dropdown.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "components/dropdown/dropdown.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::track_editor {
namespace {

// `text` views a string literal, so the view that fade_curve_text hands out stays valid after the
// call.
struct CurveText {
    FadeCurve curve;
    std::string_view text;
};

// In the order the list offers them.
constexpr std::array<CurveText, 4> curve_texts{{
    {FadeCurve::EqualPower, "Equal Power"},
    {FadeCurve::Linear, "Linear"},
    {FadeCurve::Exponential, "Exponential"},
    {FadeCurve::SCurve, "S Curve"},
}};

}  // namespace

std::string_view fade_curve_text(FadeCurve curve) noexcept {
    for (const CurveText& c : curve_texts)
        if (c.curve == curve) return c.text;
    return {};
}

std::optional<FadeCurve> fade_curve_from_text(std::string_view text) noexcept {
    for (const CurveText& c : curve_texts)
        if (c.text == text) return c.curve;
    return std::nullopt;
}

reactive::Element fade_curve_dropdown(const FadeCurveDropdownProps& props) {
    controls::DropdownProps list;
    list.options.reserve(curve_texts.size());
    for (const CurveText& c : curve_texts) list.options.push_back({std::string(c.text), std::string(c.text)});
    list.value = std::string(fade_curve_text(props.curve));
    list.fill = true;
    // One identity for the list's whole life: an open list names its dropdown by this handler.
    list.on_select = reactive::use_callback<controls::DropdownOption>(
        [on_change = props.on_change](controls::DropdownOption chosen) {
            // The list deals in texts only: "S Curve" arrives here and `on_change` receives
            // FadeCurve::SCurve.
            if (const auto curve = fade_curve_from_text(chosen.value)) on_change(*curve);
        });
    return reactive::component(controls::dropdown, std::move(list));
}

}  // namespace tolvane::ui::components::track_editor
