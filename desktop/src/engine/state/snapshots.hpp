#pragma once
// Unsaved changes are found by text, not by tracking edits: the project is rendered as project
// file text and compared with the text of the last new, open or save. The same comparison drives
// the autosave. UI thread only; the autosave writer works on its own threads.
//
// A project that cannot be rendered counts as unsaved (and is logged): a New or Open must not
// replace a show whose state cannot be checked without asking.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/state/global_store.hpp"

namespace tolvane::engine::state {

// The project's text for a file at `project_path` (media paths relative to its folder); none
// when rendering failed (logged).
std::optional<std::string> render_project_text(AppStore& store, const std::filesystem::path& project_path);
bool has_unsaved_changes(AppStore& store);
void mark_project_saved(AppStore& store);
// Compares, keeps `unsaved_changes`, and hands a changed text to the autosave writer unless the
// same content was written last time.
void schedule_autosave(AppStore& store);
void reset_selection_and_clipboard(AppStore& store);
void report_unreadable_autosave(AppStore& store);

// What the autosave keys its content by: XXH3-64 over the path's components (each followed by a
// 0 byte) and the text followed by one 0xFF byte.
std::uint64_t autosave_fingerprint(const std::filesystem::path& project_path, std::string_view text);

}  // namespace tolvane::engine::state
