#include "ui/windows/edit_cue_text/edit_cue_text_window.hpp"

namespace tolvane::ui::windows::edit_cue_text {

reactive::Element edit_cue_text_window(const CueWindowProps&) { return reactive::placeholder(); }

}  // namespace tolvane::ui::windows::edit_cue_text
