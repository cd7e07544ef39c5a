#pragma once
// What the fields inside a popup button's panel find in their component context: the panel's open
// flag. The panel closes on every Escape typed in it (popup_button.cpp), whatever the field. The
// window input bridge gives that Escape to the main window's keys, which stop all at once, and
// keeps it from every other window's (a secondary window's close): there the keyboard goes back to
// the window with the field, where the next Escape does what it always does. A field looks the
// panel up only to drop what was typed into it first, which the closing would otherwise commit.
// UI thread only.
#include "reactive/hooks.hpp"
#include "reactive/signal.hpp"

namespace shared_ui::components {

struct PopupPanel {
    reactive::Signal<bool> open;
};

// The panel the calling component is rendered in, looked up once per instance; null outside any.
inline const PopupPanel* use_popup_panel() { return reactive::try_use_context<PopupPanel>(); }

}  // namespace shared_ui::components
