#include "reactive/element.hpp"
#include "ui/windows/edit_cue/edit_cue_parts.hpp"

namespace tolvane::ui::windows::edit_cue {

reactive::Element cue_name_field(const EditCueProps&) { return reactive::placeholder(); }

}  // namespace tolvane::ui::windows::edit_cue
