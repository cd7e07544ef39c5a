#pragma once
// Watching the open show's file for what other programs write there (an editor, a sync tool, a
// copy put in its place), so that the operator learns of it while the desk's show is still the
// one on disk. A task on the UI runtime; the look at the file runs on the blocking pool, and only
// when the file's status changed (size, times, inode), so a quiet file costs one stat a period.
#include <string>
#include <filesystem>

#include "engine/state/global_store.hpp"
#include "runtime/task.hpp"
#include "runtime/time.hpp"

namespace tolvane::engine::state {

inline constexpr runtime::Duration show_file_watch_period = std::chrono::seconds(1);

// The notice that the open show's file at `path` was changed outside the desk.
std::string show_changed_outside_text(const std::filesystem::path& path);

// Runs until cancelled: every `period`, while nothing is unsaved, says once (a notice, no
// question) when the open show's file holds something other than what the desk last read or
// wrote there. With unsaved changes it says nothing: the next save asks before writing over it.
runtime::Task<void> watch_show_file(AppStore& store, runtime::Duration period = show_file_watch_period);

}  // namespace tolvane::engine::state
