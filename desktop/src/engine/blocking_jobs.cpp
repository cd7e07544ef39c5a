#include "engine/blocking_jobs.hpp"

#include <filesystem>
#include <system_error>

namespace tolvane::engine {

PathSet missing_files(PathSet paths) {
    PathSet missing;
    for (auto& path : paths) {
        std::error_code error;
        const auto status = std::filesystem::status(std::filesystem::path(path), error);
        if (error || !std::filesystem::is_regular_file(status)) missing.insert(std::move(path));
    }
    return missing;
}

}  // namespace tolvane::engine
