/*
 * Hands a folder path to the opener through the given launcher and logs a failed start. Both
 * functions make the path absolute first.
 */
#include "explorer.hpp"

#include "core/log.hpp"

namespace tolvane {

namespace {
constexpr const char* log_target = "Tolvane";
constexpr const char* opener = "xdg-open";

// An absolute path never starts with "-", so the opener cannot take it for an option.
std::string opener_argument(const std::filesystem::path& path) {
    std::error_code ignored;
    auto absolute = std::filesystem::absolute(path, ignored);
    // On failure `absolute` returns an empty path, and the path is then passed as it was given.
    return (absolute.empty() ? path : absolute).string();
}
}  // namespace

void open_folder_in_explorer(const std::optional<std::filesystem::path>& folder, platform::ProgramLauncher& launcher) {
    if (!folder) return;
    // Only a failure to start the opener is seen here; what it does afterwards is not reported.
    if (auto started = launcher.start(opener, {opener_argument(*folder)}); !started) {
        TLOG_ERROR(log_target, "failed to open folder {}: {}", folder->string(), started.error().message());
    }
}

void reveal_in_explorer(const std::filesystem::path& file, platform::ProgramLauncher& launcher) {
    // A bare file name such as "take.wav" has an empty parent, so the current directory is opened.
    const auto folder = opener_argument(file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path());
    if (auto started = launcher.start(opener, {folder}); !started) {
        TLOG_ERROR(log_target, "failed to reveal {}: {}", file.string(), started.error().message());
    }
}

}  // namespace tolvane
