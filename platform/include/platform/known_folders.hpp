#pragma once
// The per-user folders that Windows calls known folders, found the XDG way:
// roaming application data = $XDG_CONFIG_HOME (default ~/.config), local application data =
// $XDG_DATA_HOME (default ~/.local/share), Downloads and Documents = the XDG download and
// documents folders.
#include <filesystem>
#include <optional>

namespace platform {

// None when neither the XDG variable (absolute) nor HOME gives a folder.
std::optional<std::filesystem::path> roaming_app_data_dir();
std::optional<std::filesystem::path> local_app_data_dir();
// XDG_DOWNLOAD_DIR from $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Downloads.
std::optional<std::filesystem::path> downloads_dir();
// XDG_DOCUMENTS_DIR from $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Documents.
std::optional<std::filesystem::path> documents_dir();

}  // namespace platform
