#pragma once
// New, open and save: the operations that replace the show in the store or write it to its file.
// Each is one task on the UI runtime; file reading and writing run on the blocking pool, and no
// store access is held across a wait. Several opens may run at once (the newest started wins);
// several saves may run at once (the newest generation of a path wins, and only a write that
// succeeded counts as that path's newest).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/state/alert_store.hpp"
#include "engine/state/global_store.hpp"

namespace tolvane::engine::state {

// This program's own project version and its display text.
inline constexpr std::uint64_t own_project_version = 1795892072;
inline constexpr std::string_view own_project_version_display = "2026.11.28-1954";

// An optional "+" and decimal digits that fit 64 bits and exceed our own version.
bool is_newer_project_version(std::string_view version) noexcept;

// Stops everything, then puts a fresh project with one output on the default device in place.
runtime::Task<void> new_project(AppStore& store);
// The File menu's New after its save question: a new project, and nothing to reopen at start.
runtime::Task<void> new_project_step(AppStore& store);

runtime::Task<void> open_project_dialog(AppStore& store, AlertLens alert, std::optional<std::filesystem::path> path);
runtime::Task<void> open_project_file(AppStore& store, AlertLens alert, std::filesystem::path path);
// Stops everything, installs the loaded project, tells what of it shows cut (cut_texts_notice) and
// what else of it the operator should know (opened_show_notices), and starts the analysis of its
// audio tracks.
runtime::Task<void> apply_loaded_project(AppStore& store, project::Project loaded, std::filesystem::path path);

// Saves: whether the show was written. A file its owner made read-only is never written over:
// the desk says so and offers Save As in `alert`. A save to the show's own file (Ask) first asks
// in `alert` when the file holds something other than what the desk last read or wrote there:
// write over it, save under another name, or cancel. A save to a file the operator chose in the
// save dialog writes over what is there (WriteOver).
enum class OutsideChanges : std::uint8_t { Ask, WriteOver };
runtime::Task<bool> save_project(AppStore& store, AlertLens alert);
runtime::Task<bool> save_project_as(AppStore& store, AlertLens alert);
// The save dialog's answer; empty when cancelled.
runtime::Task<std::filesystem::path> choose_save_path(AppStore& store);
runtime::Task<bool> write_project_file(AppStore& store, AlertLens alert, std::filesystem::path path,
                                       OutsideChanges outside = OutsideChanges::WriteOver);

// The open (or save) dialog's answer; none when cancelled or when there is no dialog.
runtime::Task<std::optional<std::filesystem::path>> ask_dialog(AppStore& store, bool save,
                                                               platform::FileDialogRequest request);

// Blocking: removes the temporary files that killed saves of `project_file` left beside it (a
// writer that is gone or is not a desk; never a file another running desk is writing). Every
// open and save runs it first, and the start for a show it may offer back without opening it.
void remove_stale_project_temp_files(const std::filesystem::path& project_file);
// Blocking: removes what killed saves and exports noted in `notes` left, wherever they wrote
// (core::remove_unfinished_files), each removal logged. The start runs it.
void remove_unfinished_files_noted(const std::filesystem::path& notes);

// Clears `last_project` when it names `path`, and saves the settings.
void clear_last_project_if(AppStore& store, const std::filesystem::path& path);

}  // namespace tolvane::engine::state
