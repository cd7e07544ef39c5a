#pragma once
// The application's per-user folders: the configuration folder (roaming application data,
// then "welund", "player", "config": settings, logs, lock files, OSC presets) and the cache
// folder (local application data, then "welund", "player", "cache": the analysis cache).
#include <filesystem>
#include <optional>

namespace tolvane::engine {

// The folders without creating anything; none when the known folders cannot be resolved.
std::optional<std::filesystem::path> config_dir_path();
std::optional<std::filesystem::path> cache_dir_path();

// The configuration folder joined with `relative`, created with all missing parents. None when
// the folders are unavailable or the folder cannot be created; the error is dropped silently.
std::optional<std::filesystem::path> config_subdir(const std::filesystem::path& relative);
// The cache folder, created with its parents; none on failure, silently.
std::optional<std::filesystem::path> cache_dir();

}  // namespace tolvane::engine
