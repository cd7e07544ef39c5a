/*
 * Builds the per-user paths on top of the platform's folders and, for callers about to write,
 * creates them. A missing base folder or a failed creation comes out as nullopt.
 */
#include "engine/user_folders.hpp"

#include <system_error>

#include "platform/known_folders.hpp"

namespace tolvane::engine {

namespace {
constexpr const char* organisation = "welund";
constexpr const char* application = "player";

// An existing folder is no error for create_directories, so repeated calls succeed. The
// is_directory check confirms that the result can be used as a folder.
std::optional<std::filesystem::path> created(std::filesystem::path folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) return std::nullopt;
    return folder;
}
}  // namespace

std::optional<std::filesystem::path> config_dir_path() {
    auto roaming = platform::roaming_app_data_dir();
    if (!roaming) return std::nullopt;
    return *roaming / organisation / application / "config";
}

std::optional<std::filesystem::path> cache_dir_path() {
    auto local = platform::local_app_data_dir();
    if (!local) return std::nullopt;
    return *local / organisation / application / "cache";
}

std::optional<std::filesystem::path> config_subdir(const std::filesystem::path& relative) {
    auto config = config_dir_path();
    if (!config) return std::nullopt;
    // `relative` must not be absolute: joining an absolute path would discard the configuration
    // folder.
    return created(*config / relative);
}

std::optional<std::filesystem::path> cache_dir() {
    auto cache = cache_dir_path();
    if (!cache) return std::nullopt;
    return created(*cache);
}

}  // namespace tolvane::engine
