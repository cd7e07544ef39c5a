#pragma once
// The key handler that the batch edit, add multitrack cue and import cues windows hand to the
// window input bridge: the window's alert takes Enter and Escape first; otherwise the key goes to
// the shortcuts of every secondary window (new and open reach the main window), and then Escape
// closes the window's open dropdown list or, when none is open, the window itself.
#include <functional>

#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"
#include "events/window_event.hpp"
#include "process/shortcuts.hpp"

namespace tolvane::ui::components {

struct DialogWindow {
    engine::state::AppStore* store;
    engine::state::AlertLens alert;
    // Closes the window's open dropdown list; answers whether one was open. Empty: the window
    // has no dropdowns.
    std::function<bool()> close_dropdown;
    // Asks the shell to close this window (it closes on the loop's next turn).
    std::function<void()> close_window;
};

// The key handling of every secondary window: new and open go to the main window (its save
// question shows there), everything else is a shared shortcut run in this window.
void handle_window_key(const KeyEvent& key, engine::state::AppStore& store, engine::state::AlertLens alert);

// Handles keydown messages; every other message is ignored. UI thread, inside the window's scope
// (the shortcuts that wait run as its tasks).
void dialog_window_keys(const shared_ui::events::WindowEvent& event, const DialogWindow& window);

}  // namespace tolvane::ui::components
