/*
 * Builds a row of two hold-key buttons, Shift first and then Control, each mounted as its own
 * component.
 */
#include "hold_keys.hpp"

#include "assets/assets.hpp"
#include "components/button/hold_key_button.hpp"
#include "reactive/component.hpp"

namespace web_remote::ui {

reactive::VNode hold_keys() {
    using shared_ui::components::hold_key_button;
    using shared_ui::components::HoldKeyButtonProps;
    using shared_ui::components::ModifierKey;
    // The props carry pointers to the icon assets, so those assets must outlive the buttons that
    // show them.
    return reactive::el("div")
        .cls("horizontal")
        .child(reactive::component(
            hold_key_button, HoldKeyButtonProps{ModifierKey::Shift, &shared_ui::asset("icons/chevrons-up.svg"), false}))
        .child(reactive::component(
            hold_key_button,
            HoldKeyButtonProps{ModifierKey::Control, &shared_ui::asset("icons/move-diagonal.svg"), false}))
        .build();
}

}  // namespace web_remote::ui
