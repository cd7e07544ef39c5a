#pragma once
// The one dialog every "add audio files" uses: the native open dialog for several files, filtered
// to the formats the reader understands ("Audio", any letter case), starting in the project's
// folder. UI thread; the awaiting task is resumed when the dialog closes. Also what every native
// file dialog of the desk is titled and where one without a start folder opens.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_dialog.hpp"
#include "runtime/task.hpp"

namespace tolvane::file_dialog {

// A folder as it is; otherwise (a file, a missing path) its parent; none for a path without one.
std::optional<std::filesystem::path> audio_start_folder(const std::filesystem::path& start_path);
platform::FileDialogRequest audio_dialog_request(const std::filesystem::path& start_path);
// "Tolvane - {title}", as the desk's windows are titled; a request without a title is named by
// what the dialog does ("Open", "Save As").
std::string dialog_title(const platform::FileDialogRequest& request, bool save);
// The request's start folder; without one, `last_folder` (where the desk's last dialog chose a
// file) while it is a folder, else the user's documents folder, else the home folder. None when
// there is none of these: the toolkit's own choice is the working directory, which for a desk
// started from a terminal is wherever that terminal was.
std::optional<std::filesystem::path> dialog_start_folder(const platform::FileDialogRequest& request,
                                                         const std::optional<std::filesystem::path>& last_folder);
// "*.[fF][lL][aA][cC]": a glob that matches the extension in any letter case.
std::string case_insensitive_pattern(std::string_view extension);
// The chosen files in the dialog's order; empty when cancelled.
runtime::Task<std::vector<std::filesystem::path>> pick_audio_files(platform::FileDialog& dialog,
                                                                   std::filesystem::path start_path);

}  // namespace tolvane::file_dialog
