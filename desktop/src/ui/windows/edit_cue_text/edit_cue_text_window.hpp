#pragma once
// The Edit cue text window's root: one cue's text in a rich-text editor under the formatting
// toolbar, every edit written into the cue at once. The main window (Ctrl+T) and the Edit Cue
// window open it through ui/windows/main/window_openers.
#include "reactive/element.hpp"
#include "ui/windows/window_props.hpp"

namespace tolvane::ui::windows::edit_cue_text {

reactive::Element edit_cue_text_window(const CueWindowProps& props);

}  // namespace tolvane::ui::windows::edit_cue_text
