#pragma once
// The folder of the audio-analysis cache: "analysis" in the per-user cache folder, decided once
// per process on first use. When it is unavailable the cache is off for the whole run.
#include <filesystem>
#include <optional>

namespace tolvane::engine::analytics::cache {

// The folder, or none when the cache is off. Computed (and the folder created) on the first call
// only: a folder deleted later is not recreated, a failed creation is not retried.
const std::optional<std::filesystem::path>& analysis_cache_folder();

// One evaluation of the rule above, without remembering it: none without a per-user cache folder
// (silently) or when the folder cannot be created (with a warning).
std::optional<std::filesystem::path> find_analysis_cache_folder();

}  // namespace tolvane::engine::analytics::cache
