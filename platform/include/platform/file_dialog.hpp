#pragma once
// The native file dialogs (open one file, save one file). The GTK form belongs to the window
// shell; code that asks for a file sees only this interface, and tests answer it with
// platform/testing/preset_file_dialog.hpp.
//
// A dialog answers once, on the thread that asked (the UI thread), through `done`: the chosen
// path, or none when the user cancelled. No parent window is set. The dialog's form titles it and
// picks the folder of a request that names none (the desk's GTK form: "Tolvane - " and the
// request's title, or "Open"/"Save As"; the folder of the file its last dialog chose, else the
// user's documents).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct FileFilter {
    std::string name;                     // "Project"
    std::vector<std::string> extensions;  // without the dot: "tvproject"
    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

struct FileDialogRequest {
    std::optional<std::filesystem::path> start_folder;  // none: where the dialog's form chooses
    std::vector<FileFilter> filters;
    std::string default_name;  // save dialogs only
    std::string title;         // what the dialog is for ("Open Project"); empty: by its kind
    friend bool operator==(const FileDialogRequest&, const FileDialogRequest&) = default;
};

using FileDialogAnswer = std::function<void(std::optional<std::filesystem::path>)>;
// Several files at once: the chosen paths in the dialog's order, empty when cancelled.
using FileDialogMultiAnswer = std::function<void(std::vector<std::filesystem::path>)>;

class FileDialog {
public:
    virtual ~FileDialog() = default;
    virtual void open_file(FileDialogRequest request, FileDialogAnswer done) = 0;
    virtual void save_file(FileDialogRequest request, FileDialogAnswer done) = 0;
    // Extensions match in any letter case. A dialog without a multiple form offers one file.
    virtual void open_files(FileDialogRequest request, FileDialogMultiAnswer done) {
        open_file(std::move(request), [done = std::move(done)](std::optional<std::filesystem::path> path) {
            done(path ? std::vector<std::filesystem::path>{*path} : std::vector<std::filesystem::path>{});
        });
    }
};

}  // namespace platform
