#include "ui/windows/batch_edit/batch_edit_rows.hpp"

#include <algorithm>
#include <utility>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/clock_input/clock_input.hpp"
#include "components/stepper/stepper.hpp"
#include "components/time_input/time_input.hpp"
#include "reactive/component.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::windows::batch_edit {

namespace {

constexpr const char* dont_change = "Don't change";

// The label cell and the control cell, side by side in the form's grid.
reactive::Element cells(const std::string& label, VNode control) {
    return el("div")
        .static_attr("style", "display: contents;")
        .child(el("div").cls("label").text(label))
        .child(std::move(control))
        .build();
}

VNode button(std::string label, bool toggled, reactive::EventHandler onclick) {
    controls::ButtonProps b;
    b.label = std::move(label);
    b.toggled = toggled;
    b.onclick = std::move(onclick);
    return component(controls::default_button, std::move(b));
}

// A choice row's control: its one button, in a cell marked "unset" while neutral.
VNode choice_cell(bool neutral, VNode control) {
    auto cell = el("div");
    if (neutral) cell.cls("unset");
    return cell.child(std::move(control)).build();
}

// GCC 12 under ThreadSanitizer's inlining warns that copying an empty std::optional<bool> into the
// lambda reads its value byte uninitialized: the copy is bytewise and the byte is never read as a
// value while the optional is empty, so the warning is false here and only here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <class T>
reactive::EventHandler report(const reactive::Callback<T>& on_change, T value) {
    return [on_change, value = std::move(value)](reactive::Event&) { on_change(value); };
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// A value row's neutral control: "Don't change", whose click gives the row its first value.
template <class T>
VNode unset_cell(const reactive::Callback<std::optional<T>>& on_change, T first) {
    return el("div").cls("unset").child(button(dont_change, false, report(on_change, std::optional<T>(first)))).build();
}

template <class T>
VNode reset_button(const reactive::Callback<std::optional<T>>& on_change) {
    controls::ButtonProps b;
    b.flat = controls::FlatStyle::FlatMini;
    b.icon = &shared_ui::asset("icons/x.svg");
    b.tooltip = dont_change;
    b.onclick = report(on_change, std::optional<T>());
    return component(controls::default_button, std::move(b));
}

}  // namespace

double clamp_batch_volume(double db) noexcept { return std::min(0.0, std::max(-60.0, db)); }

reactive::Element tri_row(const TriRowProps& props) {
    const std::optional<bool>& v = props.value;
    const char* label = !v ? dont_change : *v ? "On" : "Off";
    const std::optional<bool> next = !v ? std::optional(true) : *v ? std::optional(false) : std::nullopt;
    return cells(props.label, choice_cell(!v, button(label, v.has_value(), report(props.on_change, next))));
}

reactive::Element apply_row(const ApplyRowProps& props) {
    const bool on = props.value;
    return cells(props.label, choice_cell(!on, button(on ? "Apply" : "Don't apply", on, report(props.on_change, !on))));
}

reactive::Element volume_row(const VolumeRowProps& props) {
    if (!props.value) return cells(props.label, unset_cell(props.on_change, 0.0));
    controls::StepperProps s;
    s.value = *props.value;
    s.step = 1;
    s.decimals = 1;
    s.on_change = [on_change = props.on_change](double db) { on_change(clamp_batch_volume(db)); };
    return cells(props.label, el("div")
                                  .cls("horizontal")
                                  .child(component(controls::default_stepper, std::move(s)))
                                  .child(el("div").cls("label").text("dB"))
                                  .child(reset_button(props.on_change))
                                  .build());
}

namespace {

template <class Props>
reactive::Element time_row(const DurationRowProps& props, reactive::Element (*input)(const Props&)) {
    if (!props.value) return cells(props.label, unset_cell(props.on_change, core::Duration{}));
    reactive::Callback<core::Duration> typed = [on_change = props.on_change](core::Duration d) { on_change(d); };
    return cells(props.label, el("div")
                                  .cls("horizontal")
                                  .child(component(input, Props{*props.value, std::move(typed)}))
                                  .child(reset_button(props.on_change))
                                  .build());
}

}  // namespace

reactive::Element duration_row(const DurationRowProps& props) { return time_row(props, controls::time_input); }

reactive::Element clock_row(const DurationRowProps& props) { return time_row(props, controls::clock_input); }

}  // namespace tolvane::ui::windows::batch_edit
