/*
 * Finds the user's folders from environment variables and the user-dirs.dirs settings file. Config
 * and data folders take their XDG variable first, then a fixed place under HOME. Downloads and
 * documents look in the settings file within the config folder before they fall back. Nothing
 * checks that a returned folder exists, and an empty result means that no base path was known.
 */
#include "platform/known_folders.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

#include "core/read_regular_file.hpp"

namespace platform {

namespace {
std::optional<std::filesystem::path> env_dir(const char* name) {
    const char* value = std::getenv(name);
    // The XDG rules ignore relative values.
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> home_dir() { return env_dir("HOME"); }

std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* home_relative) {
    if (auto dir = env_dir(variable)) return dir;
    if (auto home = home_dir()) return *home / home_relative;
    return std::nullopt;
}

// One line of user-dirs.dirs: XDG_DOWNLOAD_DIR="$HOME/Downloads"
std::optional<std::filesystem::path> parse_user_dir_line(std::string_view line, std::string_view key,
                                                         const std::filesystem::path& home) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // A key that is only the start of a longer name passes here but fails at the '=' check.
    if (line.substr(0, key.size()) != key) return std::nullopt;
    line.remove_prefix(key.size());
    if (line.empty() || line.front() != '=') return std::nullopt;
    line.remove_prefix(1);
    if (line.size() < 2 || line.front() != '"') return std::nullopt;
    const auto close = line.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view value = line.substr(1, close - 1);
    if (value.substr(0, 5) == "$HOME") {
        value.remove_prefix(5);
        while (!value.empty() && value.front() == '/') value.remove_prefix(1);
        // Leading slashes had to go first, as appending an absolute path would replace `home`.
        // With home /home/u, "$HOME/Music" gives /home/u/Music, and "$HOME/" gives /home/u itself.
        return value.empty() ? home : home / std::string(value);
    }
    if (!value.empty() && value.front() == '/') return std::filesystem::path(std::string(value));
    // Other relative values are refused, and the caller goes on to the next line.
    return std::nullopt;
}
}  // namespace

std::optional<std::filesystem::path> roaming_app_data_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> local_app_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

namespace {

// A folder of user-dirs.dirs ("XDG_DOWNLOAD_DIR"), else `fallback` under the home folder.
std::optional<std::filesystem::path> user_dir(std::string_view key, const char* fallback) {
    const auto home = home_dir();
    // HOME is required even when XDG_CONFIG_HOME is set.
    if (auto config = roaming_app_data_dir(); config && home) {
        // A few lines of settings; anything else in its place is read as no file.
        constexpr std::size_t max_user_dirs_size = std::size_t{64} << 10;
        const auto text = core::read_regular_file(*config / "user-dirs.dirs", max_user_dirs_size);
        std::string_view rest = text ? std::string_view(*text) : std::string_view();
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            // The last line may lack a newline: npos + 1 would wrap to 0, remove nothing and loop
            // forever.
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            // The first line that parses wins; comments and malformed lines are passed over.
            if (auto dir = parse_user_dir_line(line, key, *home)) return dir;
        }
    }
    if (home) return *home / fallback;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> downloads_dir() { return user_dir("XDG_DOWNLOAD_DIR", "Downloads"); }

std::optional<std::filesystem::path> documents_dir() { return user_dir("XDG_DOCUMENTS_DIR", "Documents"); }

}  // namespace platform
