#pragma once
// The Batch Edit Cues window's root: its body in the shared window frame (the window's own
// tooltip, dropdown list and alert, the shared store, the theme, the reveal once styled, and the
// keys: an open alert takes every key, Ctrl+N and Ctrl+O go to the main window, the shortcuts of
// every window, then Escape closes an open dropdown list or else the window). The main window's
// "file_batch_edit" command opens it (ui/windows/main/window_openers). UI thread only.
#include "reactive/element.hpp"
#include "ui/windows/window_props.hpp"

namespace tolvane::ui::windows::batch_edit {

reactive::Element batch_edit_window_root(const StoreWindowProps& props);

}  // namespace tolvane::ui::windows::batch_edit
