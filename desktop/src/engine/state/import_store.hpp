#pragma once
// ImportStore: the one project held for the Import Cues window, loaded in the background from a
// dropped project file or the menu command. Its own small store on the UI thread; writing a new
// project drops the previous one. Only one project is imported at a time.
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/state/global_store.hpp"

namespace tolvane::engine::state {

struct ImportStore {
    std::optional<std::pair<project::Project, std::filesystem::path>> imported;
};
using ImportLens = reactive::Lens<ImportStore>;

// "tvproject" in any letter case as the file's last extension.
bool is_project_file(const std::filesystem::path& path);

// Loads the file for import; on failure only a notification, the store keeps what it held.
runtime::Task<void> load_import_project(AppStore& store, ImportLens imports, std::filesystem::path path);

// The cue creation from files (it may wait for the files to be opened) and the window opener of
// the main window.
using AddFilesAsCues =
    std::function<runtime::Task<void>(std::vector<std::filesystem::path>, std::optional<std::uint64_t>)>;
using OpenImportWindow = std::function<runtime::Task<void>()>;

// Files dropped on the cue list: the first project file (when none is held) goes to the import,
// further ones are skipped with a warning, every other file becomes a cue. Returns the task that
// adds the cues, then loads and opens the window; the caller spawns it.
runtime::Task<void> import_project_file(AppStore& store, ImportLens imports, std::vector<std::filesystem::path> dropped,
                                        std::optional<std::uint64_t> row, const AddFilesAsCues& add_files,
                                        OpenImportWindow open_window);

}  // namespace tolvane::engine::state
