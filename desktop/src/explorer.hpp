#pragma once
// Showing a folder or a file in the desktop's file manager. On Linux both go through xdg-open:
// it opens a folder in the user's file manager; there is no portable way to select a file in it,
// so revealing a file opens the folder that contains it.
#include <filesystem>
#include <optional>

#include "platform/program_launcher.hpp"

namespace tolvane {

// None does nothing. Does not wait for the file manager; a failure to start it is logged.
void open_folder_in_explorer(const std::optional<std::filesystem::path>& folder,
                             platform::ProgramLauncher& launcher = platform::system_launcher());
void reveal_in_explorer(const std::filesystem::path& file,
                        platform::ProgramLauncher& launcher = platform::system_launcher());

}  // namespace tolvane
