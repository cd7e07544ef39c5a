/*
 * Supplies the building blocks of a track editor form: text cells, dropdown and stepper nodes, the
 * list of outputs, and a grid that gathers them into rows. FormGrid appends children in call
 * order, so the order of calls is the order on screen. Its adding methods return the grid itself
 * and can be chained, and build wraps the result in an outer container.
 */
#include "ui/components/track_editor/editor_form.hpp"

#include <utility>

#include "components/stepper/stepper.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/component.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::track_editor {

reactive::VNode text_cell(std::string classes, std::string text) {
    return reactive::el("div").cls(std::move(classes)).text(std::move(text)).build();
}

reactive::VNode unit_label(std::string text) { return text_cell("label width-40", std::move(text)); }

// The key goes to the component call and is not one of the dropdown's props. The designated
// initialisers have to follow the order in which DropdownProps declares its members, or the code
// does not compile.
reactive::VNode form_dropdown(std::vector<controls::DropdownOption> options, std::string value,
                              const controls::DropdownSelectHandler& on_select, bool fill,
                              std::optional<std::string> key) {
    return reactive::component(controls::dropdown,
                               controls::DropdownProps{
                                   .options = std::move(options),
                                   .value = std::move(value),
                                   .text = std::nullopt,
                                   .on_select = on_select,
                                   .fill = fill,
                               },
                               std::move(key));
}

// Value and step are passed on as given, with no limiting here; a caller that needs a range has to
// apply it in `on_change`.
reactive::VNode form_stepper(double value, double step, std::uint16_t decimals,
                             const reactive::Callback<double>& on_change, bool disabled,
                             std::optional<std::string> key) {
    return reactive::component(controls::default_stepper,
                               controls::StepperProps{
                                   .value = value,
                                   .step = step,
                                   .decimals = decimals,
                                   .on_change = on_change,
                                   .disabled = disabled,
                               },
                               std::move(key));
}

// The output's id becomes the option's value and its name the label, so outputs that share a name
// can still be told apart when one is chosen. A project without outputs gives an empty list.
std::vector<controls::DropdownOption> output_options(engine::state::AppStore& store) {
    return store.project()
        .field(&engine::project::Project::outputs, engine::state::project_outputs_step)
        .with([](const std::vector<engine::Output>& outputs) {
            std::vector<controls::DropdownOption> out;
            out.reserve(outputs.size());
            for (const engine::Output& o : outputs) out.push_back({o.id, o.name});
            return out;
        });
}

FormGrid::FormGrid() : grid_(reactive::el("div")) { grid_.cls("grid-track"); }

// Adds exactly two children, the label and one container for the controls, however many controls
// there are. Even an empty vector leaves the container in place, so the rows that follow keep
// their columns.
FormGrid& FormGrid::row(std::string label, std::vector<reactive::VNode> controls) {
    grid_.child(text_cell("label", std::move(label)));
    grid_.child(reactive::el("div").cls("horizontal grid-track-span-3").children(std::move(controls)));
    return *this;
}

FormGrid& FormGrid::row(std::string label, reactive::VNode control) {
    std::vector<reactive::VNode> controls;
    // Moved in with push_back because the elements of an initializer list are const and would have
    // to be copied.
    controls.push_back(std::move(control));
    return row(std::move(label), std::move(controls));
}

FormGrid& FormGrid::unlabelled(std::string classes, std::string text) {
    // An empty cell of no class and no text: the label column stays blank.
    grid_.child(reactive::el("div").build());
    grid_.child(text_cell(std::move(classes), std::move(text)));
    return *this;
}

// Adds the node as a direct child with neither a label cell nor a container around it, so the
// caller decides how it fits the columns.
FormGrid& FormGrid::cell(reactive::VNode node) {
    grid_.child(std::move(node));
    return *this;
}

reactive::Element FormGrid::build(std::optional<reactive::VNode> below) {
    auto form = reactive::el("div").cls("vertical stretch-2").child(grid_);
    // Placed after the grid inside the outer container, so this node takes up no grid cell.
    if (below) form.child(std::move(*below));
    return form.build();
}

}  // namespace tolvane::ui::components::track_editor
