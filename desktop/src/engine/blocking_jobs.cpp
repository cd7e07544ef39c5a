/*
 * Filters a set of paths by one stat call each, keeping those where the call fails or finds no
 * regular file.
 */
#include "engine/blocking_jobs.hpp"

#include <sys/stat.h>

namespace tolvane::engine {

bool is_regular_file_at(const std::string& path) noexcept {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

PathSet missing_files(PathSet paths) {
    PathSet missing;
    for (auto& path : paths)
        if (!is_regular_file_at(path)) missing.insert(std::move(path));
    return missing;
}

}  // namespace tolvane::engine
