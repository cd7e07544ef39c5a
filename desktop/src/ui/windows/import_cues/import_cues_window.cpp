#include "ui/windows/import_cues/import_cues_window.hpp"

namespace tolvane::ui::windows::import_cues {

reactive::Element import_cues_window(const ImportWindowProps&) { return reactive::placeholder(); }

}  // namespace tolvane::ui::windows::import_cues
