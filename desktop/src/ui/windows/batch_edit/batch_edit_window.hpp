#pragma once
// The Batch Edit Cues window's root: the window's contexts, theme and keys around its body. The
// main window's "file_batch_edit" command opens it (ui/windows/main/window_openers).
#include "reactive/element.hpp"
#include "ui/windows/window_props.hpp"

namespace tolvane::ui::windows::batch_edit {

reactive::Element batch_edit_window_root(const StoreWindowProps& props);

}  // namespace tolvane::ui::windows::batch_edit
