#pragma once
// The key handling of every secondary window: new and open go to the main window (its save
// question shows there), everything else is a shared shortcut run in this window.
#include "process/shortcuts.hpp"

namespace tolvane::ui::windows {

void handle_window_key(const KeyEvent& key, engine::state::AppStore& store, engine::state::AlertLens alert);

}  // namespace tolvane::ui::windows
