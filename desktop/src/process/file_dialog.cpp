/*
 * Builds the request for the audio file dialog and turns the dialog's callback into a result a
 * coroutine can wait for. The remaining functions are rules without stored state for a dialog's
 * title, its start folder and its file patterns. Folder checks use error codes, so an unreadable
 * path counts as no folder instead of throwing.
 */
#include "process/file_dialog.hpp"

#include <cctype>
#include <cstdlib>
#include <memory>

#include "platform/known_folders.hpp"
#include "runtime/oneshot.hpp"

namespace tolvane::file_dialog {

// The parent is not checked for existence: a missing "/p/a.wav" gives "/p", while a bare "a.wav"
// gives none.
std::optional<std::filesystem::path> audio_start_folder(const std::filesystem::path& start_path) {
    std::error_code ec;
    if (std::filesystem::is_directory(start_path, ec)) return start_path;
    if (!start_path.has_parent_path()) return std::nullopt;
    return start_path.parent_path();
}

std::string dialog_title(const platform::FileDialogRequest& request, bool save) {
    return "Tolvane - " + (!request.title.empty() ? request.title : save ? std::string("Save As") : std::string("Open"));
}

std::optional<std::filesystem::path> dialog_start_folder(const platform::FileDialogRequest& request,
                                                         const std::optional<std::filesystem::path>& last_folder) {
    // A folder set by the request wins unchecked; only the remembered and documents folders must
    // exist.
    if (request.start_folder) return request.start_folder;
    std::error_code ec;
    const auto folder = [&](const std::optional<std::filesystem::path>& path) {
        return path && !path->empty() && std::filesystem::is_directory(*path, ec);
    };
    if (folder(last_folder)) return last_folder;
    if (auto documents = platform::documents_dir(); folder(documents)) return documents;
    // A relative HOME is passed over, as it would depend on the working directory.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return std::filesystem::path(home);
    return std::nullopt;
}

std::string case_insensitive_pattern(std::string_view extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        // The character functions are undefined for negative values, so bytes from 0x80 up need
        // the cast. "mp3" gives "*.[mM][pP]3".
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(u));
            pattern += static_cast<char>(std::toupper(u));
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

platform::FileDialogRequest audio_dialog_request(const std::filesystem::path& start_path) {
    platform::FileDialogRequest request;
    request.start_folder = audio_start_folder(start_path);
    request.title = "Add Audio Files";
    request.filters.push_back(
        {"Audio", {"flac", "mp3", "mp2", "wav", "ogg", "aiff", "caf", "mp4", "m4a", "mkv", "webm", "wma", "asf"}});
    return request;
}

// `start_path` is a value so that the coroutine owns it; `dialog` is a reference, used only before
// the wait.
runtime::Task<std::vector<std::filesystem::path>> pick_audio_files(platform::FileDialog& dialog,
                                                                   std::filesystem::path start_path) {
    auto [tx, rx] = runtime::oneshot::channel<std::vector<std::filesystem::path>>();
    // Shared, so that copies of the callback all use the one sender.
    auto sender = std::make_shared<decltype(tx)>(std::move(tx));
    dialog.open_files(audio_dialog_request(start_path),
                      [sender](std::vector<std::filesystem::path> paths) { (void)sender->send(std::move(paths)); });
    auto chosen = co_await rx;
    // A wait that ends without a value gives the same empty list as a cancelled dialog.
    if (!chosen) co_return std::vector<std::filesystem::path>{};
    co_return std::move(*chosen);
}

}  // namespace tolvane::file_dialog
