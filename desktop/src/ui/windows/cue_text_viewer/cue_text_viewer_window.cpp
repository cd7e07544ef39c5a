#include "ui/windows/cue_text_viewer/cue_text_viewer_window.hpp"

namespace tolvane::ui::windows::cue_text_viewer {

reactive::Element cue_text_viewer_window(const StoreWindowProps&) { return reactive::placeholder(); }

}  // namespace tolvane::ui::windows::cue_text_viewer
