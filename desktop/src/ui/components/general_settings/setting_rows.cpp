/*
 * Builds the pieces of a settings page: rows are collected as a flat list of cells, controls are
 * wrapped around the shared default button, and settings_page lays the cells out above a footer.
 */
#include "ui/components/general_settings/setting_rows.hpp"

#include "components/button/button.hpp"
#include "reactive/component.hpp"
#include "ui/components/general_settings.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components {

// Two cells per row, label first: the grid fills its two columns in order, so a stray single cell
// would shift the rows after it.
void SettingRows::add(std::string_view label, std::string_view help, reactive::VNode control) {
    cells_.push_back(component(setting_label, SettingLabelProps{label, help}));
    cells_.push_back(std::move(control));
}

// Spans both columns, so the next label starts in the first one again.
void SettingRows::separator() { cells_.push_back(el("div").cls("cue-row-separator grid-track-span-2")); }

reactive::VNode on_off_button(bool on, reactive::EventHandler onclick, std::string_view hint) {
    shared_ui::components::ButtonProps b;
    b.label = on ? "Enabled" : "Disabled";
    b.toggled = on;
    b.tooltip = std::string(hint);
    b.onclick = std::move(onclick);
    return component(shared_ui::components::default_button, std::move(b));
}

reactive::VNode option_buttons(std::vector<OptionButton> options) {
    auto row = el("div").cls("horizontal");
    for (auto& option : options) {
        shared_ui::components::ButtonProps b;
        b.label = std::move(option.label);
        b.toggled = option.selected;
        b.onclick = std::move(option.onclick);
        row.child(component(shared_ui::components::default_button, std::move(b)));
    }
    return row.build();
}

reactive::Element settings_page(std::vector<reactive::VNode> cells, reactive::VNode footer) {
    auto grid = el("div").cls("grid-2-stretch center-2 settings-grid");
    for (auto& cell : cells) grid.child(std::move(cell));
    // A zero min-height lets a flex item shrink below its content, so the inner div scrolls and
    // the footer keeps its place.
    return el("div")
        .cls("vertical stretch-2 fill")
        .attr("style", "min-height: 0;")
        .child(el("div").cls("content auto-scroll").child(std::move(grid)))
        .child(std::move(footer));
}

}  // namespace tolvane::ui::components
