#pragma once
// What the fields inside a popup button's panel find in their component context: the panel's open
// flag. The window input bridge keeps an Escape typed into a popup's field from the window's keys
// (the main window's stop-all, a secondary window's close), so the field takes it: it drops what
// was typed and closes the panel, and the keyboard goes back to the window with the field, where
// the next Escape does what it always does. UI thread only.
#include "reactive/hooks.hpp"
#include "reactive/signal.hpp"

namespace shared_ui::components {

struct PopupPanel {
    reactive::Signal<bool> open;
};

// The panel the calling component is rendered in, looked up once per instance; null outside any.
inline const PopupPanel* use_popup_panel() { return reactive::try_use_context<PopupPanel>(); }

// Closes the panel, if any: Escape was typed into one of its fields.
inline void close_popup_panel(const PopupPanel* panel) {
    if (panel) panel->open.write(false);
}

}  // namespace shared_ui::components
