#include "ui/components/import_dialogs/cue_pick_list.hpp"

namespace tolvane::ui::components::import_dialogs {

reactive::Element cue_pick_list(const CuePickListProps&) { return reactive::placeholder(); }

}  // namespace tolvane::ui::components::import_dialogs
