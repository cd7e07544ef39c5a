#pragma once
// The folder picker of the DeZuVodo Folder row: the native folder-selection dialog, starting in a
// folder (none: where the system chooses), answering once with the chosen folder or none when
// cancelled. A window that wants another picker (tests) provides a FolderPickerContext.
#include <filesystem>
#include <functional>
#include <optional>

namespace tolvane::ui::components::remote_settings {

using FolderAnswer = std::function<void(std::optional<std::filesystem::path>)>;
using FolderPicker = std::function<void(std::optional<std::filesystem::path> start, FolderAnswer done)>;

struct FolderPickerContext {
    FolderPicker pick;
};

// GTK's file chooser in folder mode, in its native (portal-friendly) form. UI thread.
FolderPicker gtk_folder_picker();

}  // namespace tolvane::ui::components::remote_settings
