#include "engine/project/media_paths.hpp"

#include "core/utf8.hpp"
#include "engine/blocking_jobs.hpp"
#include "engine/project/project_reader.hpp"

namespace tolvane::engine::project {
namespace {

bool is_slash(char c) noexcept { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// What one audio track's resolution needs between the two presence passes.
struct Pending {
    AudioTrack* audio;
    bool absolute;
    std::optional<std::filesystem::path> joined_relpath;
};

template <class F>
void for_each_audio(Project& project, F&& f) {
    for (auto& cue : project.cues) {
        for (auto& track : cue.tracks) {
            if (auto* audio = track.audio(); audio && !audio->path.empty()) f(*audio);
        }
    }
}

}  // namespace

bool is_absolute_path_text(std::string_view text) noexcept {
    if (text.size() >= 3 && is_ascii_letter(text[0]) && text[1] == ':' && is_slash(text[2])) return true;
    if (!text.empty() && is_slash(text.front())) return true;
    return std::filesystem::path(text).is_absolute();
}

std::filesystem::path join_on_folder(const std::filesystem::path& folder, std::string_view relative) {
    std::filesystem::path joined = folder;
    while (true) {
        auto slash = relative.find('/');
        std::string_view piece = relative.substr(0, slash);
        if (!piece.empty() && piece != ".") joined /= std::filesystem::path(piece);
        if (slash == std::string_view::npos) break;
        relative.remove_prefix(slash + 1);
    }
    return joined;
}

std::vector<std::string> split_path_components(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !is_slash(text[i])) continue;
        if (i > start) pieces.emplace_back(text.substr(start, i - start));
        start = i + 1;
    }
    return pieces;
}

std::optional<std::string> path_text(const std::filesystem::path& path) {
    const std::string& native = path.native();
    if (!core::is_valid_utf8(native)) return std::nullopt;
    return native;
}

void resolve_media_paths(Project& project, const std::filesystem::path& folder) {
    // Two batches through the one presence test (a regular file, links followed): the stored
    // absolute paths, then the relative paths of the tracks whose absolute path was missing.
    PathSet absolute;
    std::vector<Pending> pending;
    for_each_audio(project, [&](AudioTrack& audio) {
        bool is_absolute = is_absolute_path_text(audio.path);
        if (is_absolute) absolute.insert(audio.path);
        pending.push_back(Pending{&audio, is_absolute, std::nullopt});
    });
    PathSet missing_absolute = missing_files(std::move(absolute));

    PathSet relative;
    for (auto& p : pending) {
        if (p.absolute && !missing_absolute.contains(p.audio->path)) continue;
        const std::string& relpath = p.audio->relpath;
        if (relpath.empty() || is_absolute_path_text(relpath)) continue;
        p.joined_relpath = join_on_folder(folder, relpath);
        relative.insert(p.joined_relpath->native());
    }
    PathSet missing_relative = missing_files(std::move(relative));

    for (auto& p : pending) {
        AudioTrack& audio = *p.audio;
        if (p.absolute && !missing_absolute.contains(audio.path)) {
            audio.relpath.clear();
            continue;
        }
        if (p.joined_relpath && !missing_relative.contains(p.joined_relpath->native())) {
            if (auto text = path_text(*p.joined_relpath)) {
                audio.path = std::move(*text);
                audio.relpath.clear();
            }
            continue;
        }
        if (!p.absolute) {
            if (auto text = path_text(join_on_folder(folder, audio.path))) {
                audio.path = std::move(*text);
                audio.relpath.clear();
            }
        }
    }
    project.project_folder = folder.native();
}

core::expected<Project, std::string> load_project_job(const std::filesystem::path& path) {
    auto read = read_project_file(path);
    if (!read) return core::unexpected(std::move(read.error().message));
    resolve_media_paths(*read, path.parent_path());
    return std::move(*read);
}

}  // namespace tolvane::engine::project
