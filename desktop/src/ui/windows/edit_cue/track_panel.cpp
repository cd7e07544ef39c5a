#include "reactive/element.hpp"
#include "ui/windows/edit_cue/edit_cue_parts.hpp"

namespace tolvane::ui::windows::edit_cue {

reactive::Element track_panel(const EditCueProps&) { return reactive::placeholder(); }
reactive::Element waveform_area(const EditCueProps&) { return reactive::placeholder(); }

}  // namespace tolvane::ui::windows::edit_cue
