#pragma once
// The Cue Text window's root: the selected cue's text scaled to fill an always-on-top window. The
// main window's "view_cue_text_window" command opens it (ui/windows/main/window_openers).
#include "reactive/element.hpp"
#include "ui/windows/window_props.hpp"

namespace tolvane::ui::windows::cue_text_viewer {

reactive::Element cue_text_viewer_window(const StoreWindowProps& props);

}  // namespace tolvane::ui::windows::cue_text_viewer
