#pragma once
// The Import Cues window's root on the secondary window frame: another project's cues to pick,
// with its outputs and devices mapped onto this show's. The import flows open it
// (ui/windows/main/window_openers) while the import store holds a project.
#include "reactive/element.hpp"
#include "ui/windows/window_props.hpp"

namespace tolvane::ui::windows::import_cues {

reactive::Element import_cues_window(const ImportWindowProps& props);

}  // namespace tolvane::ui::windows::import_cues
