/*
 * Builds the button row that stands above a device list, handing the caller's tooltip and click
 * handler to the shared default button.
 */
#include "ui/components/device_panels/device_list_page.hpp"

#include "components/button/button.hpp"
#include "reactive/component.hpp"

namespace tolvane::ui::components::device_panels {

reactive::VNode add_device_row(std::string tooltip, reactive::EventHandler add) {
    shared_ui::components::ButtonProps button;
    button.icon = &shared_ui::asset("icons/plus.svg");
    // Both arguments were taken by value, so they are moved on without another copy.
    button.tooltip = std::move(tooltip);
    button.onclick = std::move(add);
    return reactive::el("div")
        .cls("horizontal start")
        .child(reactive::component(shared_ui::components::default_button, std::move(button)))
        .build();
}

}  // namespace tolvane::ui::components::device_panels
