/*
 * Finds or creates the cache's folder; `analysis_cache_folder` runs `find_analysis_cache_folder`
 * once and keeps its answer, even when that is none.
 */
#include "engine/analytics/cache_folder.hpp"

#include <system_error>

#include "core/log.hpp"
#include "engine/user_folders.hpp"

namespace tolvane::engine::analytics::cache {

namespace {
constexpr const char* cache_folder_log_target = "Tolvane::engine::analytics::cache";
}

std::optional<std::filesystem::path> find_analysis_cache_folder() {
    const auto cache = cache_dir_path();
    if (!cache) return std::nullopt;
    auto folder = *cache / "analysis";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // `create_directories` also returns false for a folder that was already there, so its result
    // is not used. Whether a folder really stands at the path is asked separately, and a no ends
    // in the warning below.
    if (!error && !std::filesystem::is_directory(folder, error)) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (error) {
        TLOG_WARN(cache_folder_log_target, "analysis cache: off, {}: {}", folder.string(), error.message());
        return std::nullopt;
    }
    return folder;
}

const std::optional<std::filesystem::path>& analysis_cache_folder() {
    // Thread-safe one-time initialisation; later calls read the stored result without locking.
    static const std::optional<std::filesystem::path> folder = find_analysis_cache_folder();
    return folder;
}

}  // namespace tolvane::engine::analytics::cache
