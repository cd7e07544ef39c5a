#pragma once
// The web remote's on-screen modifier keys: while one is held, the page behaves as if Shift (or
// Control with Meta) were held down, so a touch screen can add to a selection or seek. Pressing
// and releasing dispatch synthetic keyboard events into the key's own page, where its key
// listeners (the window input bridge's among them) see the modifier go down and up. The main
// style sheet shows hold keys only in the web remote, on devices whose main pointer is coarse.
#include <string>

#include "assets/assets.hpp"
#include "reactive/element.hpp"

namespace shared_ui::components {

enum class ModifierKey { Control = 0, Shift = 1 };

// Compared in field order: the modifier and flag by value, the icon by identity.
struct HoldKeyButtonProps {
    ModifierKey modifier = ModifierKey::Control;  // Control also sets the Meta flag
    const Asset* icon = nullptr;
    bool flat = false;
    friend bool operator==(const HoldKeyButtonProps&, const HoldKeyButtonProps&) = default;
};

// A div "button hold-key no-hold-menu {flat} {toggled}" with the icon; any pointer going down
// presses it (its default action prevented), going up, being cancelled or leaving releases it.
// Removed while pressed, it still dispatches its key-up.
reactive::Element hold_key_button(const HoldKeyButtonProps& props);

// The page script that dispatches the key's event: keydown when `pressed`, else keyup.
std::string hold_key_script(ModifierKey modifier, bool pressed);

}  // namespace shared_ui::components
