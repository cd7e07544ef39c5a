#pragma once
// The pieces every track editor's form is made of: the labelled grid ("vertical stretch-2" around a
// four-column "grid-track", each row a "label" cell and a "horizontal grid-track-span-3" cell),
// unit labels, the shared dropdown and stepper with the settings the editors give them, and the
// Output dropdown's options. Plain element builders; UI thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "components/dropdown/dropdown.hpp"
#include "reactive/callback.hpp"
#include "reactive/element.hpp"

namespace tolvane::engine::state {
class AppStore;
}

namespace tolvane::ui::components::track_editor {

// A `div` of `classes` holding `text`.
reactive::VNode text_cell(std::string classes, std::string text);
// "Hz", "dB": a unit after a control ("label width-40").
reactive::VNode unit_label(std::string text);

// A `dropdown` over `options`, showing the label of `value`; `fill` stretches it over its cell.
reactive::VNode form_dropdown(std::vector<shared_ui::components::DropdownOption> options, std::string value,
                              const shared_ui::components::DropdownSelectHandler& on_select, bool fill,
                              std::optional<std::string> key = std::nullopt);
// A `default_stepper` showing `value` with `decimals` places; a disabled one shows an empty field.
reactive::VNode form_stepper(double value, double step, std::uint16_t decimals,
                             const reactive::Callback<double>& on_change, bool disabled = false,
                             std::optional<std::string> key = std::nullopt);

// The Output dropdown's options: the project's outputs in their order, value the id, label the name.
std::vector<shared_ui::components::DropdownOption> output_options(engine::state::AppStore& store);

// The form's grid, one labelled row at a time.
class FormGrid {
public:
    FormGrid();
    FormGrid& row(std::string label, std::vector<reactive::VNode> controls);
    FormGrid& row(std::string label, reactive::VNode control);
    // A row without a label: an empty first cell, then `text` in a cell of `classes`.
    FormGrid& unlabelled(std::string classes, std::string text);
    // A cell of its own, such as a row of actions spanning all four columns.
    FormGrid& cell(reactive::VNode node);
    // The whole form: the grid inside its "vertical stretch-2" box, with `below` after the grid.
    reactive::Element build(std::optional<reactive::VNode> below = std::nullopt);

private:
    reactive::ElementBuilder grid_;
};

}  // namespace tolvane::ui::components::track_editor
