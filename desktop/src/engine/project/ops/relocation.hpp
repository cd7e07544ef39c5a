#pragma once
// Find Missing Files: asks the user to locate the first audio file that is missing, applies the
// answer to every other missing file below the same old folder (relocation_paths.hpp), and asks
// again until nothing is missing or the user cancels. The project changes in memory only. At
// most one run at a time in the process; file tests run on the blocking pool.
#include <string>

#include "engine/state/global_store.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::project_ops {

using state::AppStore;

runtime::Task<void> relocate_missing_files(AppStore& store);

// Points the track at `new_path` (and starts its analysis) when it is still an audio track
// holding `old_path`; false otherwise.
bool relocate_track_file(AppStore& store, const std::string& cue_id, const std::string& track_id,
                         const std::string& old_path, std::string new_path);

}  // namespace tolvane::engine::project_ops
