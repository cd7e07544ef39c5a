#pragma once
// The project shortcuts every window shares: new, open, save, save as and dark mode. Key events
// come from a page's input bridge as JSON ({"code":"KeyS","ctrl":true,...}); a missing or
// mistyped field counts as false or as no key. Only four-character codes take part; Alt and Meta
// change nothing (Ctrl+Alt+S saves). UI thread only.
#include <string>

#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "events/window_event.hpp"

namespace tolvane {

struct KeyEvent {
    std::string code;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
    bool typing = false;  // the page's focused element takes text
};
// The key of an input-bridge message; a message without those fields is a key that matches
// nothing.
KeyEvent key_event(const shared_ui::events::WindowEvent& event);
// The same from the message's JSON text; anything unreadable is a key that matches nothing.
KeyEvent read_key_event(std::string_view json);

enum class ShortcutAction { None, NewProject, OpenProject, Save, SaveAs, ToggleDarkMode };
ShortcutAction shared_shortcut_action(const KeyEvent& key);

// Runs the action in the calling window (save questions in its own alert), as a task of the
// current scope where it waits; the menu bar's New, Open, Save, Save As and Toggle Dark Mode
// are these actions too.
void run_shared_action(ShortcutAction action, engine::state::AppStore& store, engine::state::AlertLens alert);
// Runs the shortcut in the calling window (save questions in its own alert).
void handle_shared_shortcut(const KeyEvent& key, engine::state::AppStore& store, engine::state::AlertLens alert);

}  // namespace tolvane
