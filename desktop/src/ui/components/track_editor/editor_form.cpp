#include "ui/components/track_editor/editor_form.hpp"

#include <utility>

#include "components/stepper/stepper.hpp"
#include "reactive/component.hpp"

namespace tolvane::ui::components::track_editor {

namespace sc = shared_ui::components;

reactive::VNode text_cell(std::string classes, std::string text) {
    return reactive::el("div").cls(std::move(classes)).text(std::move(text)).build();
}

reactive::VNode unit_label(std::string text) { return text_cell("label width-40", std::move(text)); }

reactive::VNode form_dropdown(std::vector<sc::DropdownOption> options, std::string value,
                              const sc::DropdownSelectHandler& on_select, bool fill, std::optional<std::string> key) {
    sc::DropdownProps props;
    props.options = std::move(options);
    props.value = std::move(value);
    props.on_select = on_select;
    props.fill = fill;
    return reactive::component(sc::dropdown, std::move(props), std::move(key));
}

reactive::VNode form_stepper(double value, double step, std::uint16_t decimals,
                             const reactive::Callback<double>& on_change, bool disabled,
                             std::optional<std::string> key) {
    sc::StepperProps props;
    props.value = value;
    props.step = step;
    props.decimals = decimals;
    props.on_change = on_change;
    props.disabled = disabled;
    return reactive::component(sc::default_stepper, std::move(props), std::move(key));
}

FormGrid::FormGrid() : grid_(reactive::el("div")) { grid_.cls("grid-track"); }

FormGrid& FormGrid::row(std::string label, std::vector<reactive::VNode> controls) {
    grid_.child(text_cell("label", std::move(label)));
    grid_.child(reactive::el("div").cls("horizontal grid-track-span-3").children(std::move(controls)));
    return *this;
}

reactive::Element FormGrid::build() { return reactive::el("div").cls("vertical stretch-2").child(grid_).build(); }

}  // namespace tolvane::ui::components::track_editor
