#pragma once
// Showing a folder or a file in the desktop's file manager. A folder opens through xdg-open. A
// file is shown selected in its folder by the file manager's own D-Bus interface
// (org.freedesktop.FileManager1.ShowItems on the session bus); where no file manager answers
// there, its folder opens through xdg-open instead.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/program_launcher.hpp"

namespace tolvane {

// None does nothing. Does not wait for the file manager; a failure to start it is logged.
void open_folder_in_explorer(const std::optional<std::filesystem::path>& folder,
                             platform::ProgramLauncher& launcher = platform::system_launcher());

// Blocking: waits up to a few seconds for the file manager's answer (run it on the blocking
// pool). `bus_address` empty: the user's session bus.
void reveal_in_explorer(const std::filesystem::path& file,
                        platform::ProgramLauncher& launcher = platform::system_launcher(),
                        const std::string& bus_address = {});

}  // namespace tolvane
