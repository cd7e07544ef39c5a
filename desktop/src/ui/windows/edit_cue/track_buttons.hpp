#pragma once
// What the track creation buttons need from outside the window: the opener of
// the "Add Multitrack Cue" window for files picked into this cue. That window's
// opener belongs to the main window, which hands it to the Edit Cue root; without
// this context, "Add multitrack" asks for its files and opens nothing.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/task.hpp"

namespace tolvane::ui::windows::edit_cue {

struct MultitrackOpener {
    // The window for `files` (as picked, possibly none), whose result lands in
    // the cue with `target_cue_id`. The files are not from a DeZuVodo set.
    std::function<runtime::Task<void>(std::vector<std::filesystem::path> files, std::string target_cue_id)> open;
};

}  // namespace tolvane::ui::windows::edit_cue
