#include "engine/project/media_paths.hpp"

#include <limits>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/utf8.hpp"
#include "engine/blocking_jobs.hpp"
#include "engine/project/project_reader.hpp"
#include "engine/project/text_index.hpp"

namespace tolvane::engine::project {
namespace {

bool is_slash(char c) noexcept { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// `folder` followed by the pieces of `relative` between "/", as text: a piece is added after a
// "/" unless the text so far is empty or ends with one (as std::filesystem::path's "/=" does).
std::string join_on_folder_text(std::string_view folder, std::string_view relative) {
    std::string joined;
    joined.reserve(folder.size() + 1 + relative.size());
    joined.append(folder);
    while (true) {
        auto slash = relative.find('/');
        std::string_view piece = relative.substr(0, slash);
        if (!piece.empty() && piece != ".") {
            if (!joined.empty() && joined.back() != '/') joined.push_back('/');
            joined.append(piece);
        }
        if (slash == std::string_view::npos) break;
        relative.remove_prefix(slash + 1);
    }
    return joined;
}

// The folder part of a path text (up to its last "/"), when the text has a file name after a
// folder other than the root; else empty.
std::string_view folder_part(std::string_view path) noexcept {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == path.size()) return {};
    return path.substr(0, slash);
}

bool is_folder_at(const std::string& path) noexcept {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The names of the regular files in a folder (symbolic links and entries of unknown type left
// out: those are tested one by one), joined in `names` and indexed. False when the folder cannot
// be read or its files could not be tested (no search permission), or when it holds far more
// entries than `wanted`, so that a few files in a huge folder cost no more than testing each.
bool list_regular_files(const std::string& folder, std::size_t wanted, std::string& names, TextIndex& index) {
    if (::faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) != 0) return false;
    struct DirCloser {
        void operator()(DIR* dir) const noexcept { ::closedir(dir); }
    };
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return false;
    const std::size_t most = 8 * wanted + 1024;
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // in `names`, which may move as it grows
    std::size_t entries = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (++entries > most) return false;
        if (entry->d_type != DT_REG) continue;
        const std::string_view name(entry->d_name);
        spans.emplace_back(names.size(), name.size());
        names.append(name);
    }
    index = TextIndex(spans.size());
    for (const auto& [at, size] : spans) index.insert(std::string_view(names).substr(at, size));
    return true;
}

// One batch of the presence test: each distinct path text is tested once. A folder that holds
// several of the paths is looked at first: when it is not there (a show moved from another
// machine, a drive that is gone), none of its files can be and they are not tested one by one;
// when it holds many, its listing answers for the regular files it names (the others, links
// among them, and names the listing lacks, as on a case-blind file system, are tested one by one).
// The texts are kept by reference and must stay in place until the batch is done with.
class PresenceBatch {
public:
    explicit PresenceBatch(std::size_t expected) : index_(expected) { paths_.reserve(expected); }
    // The path's place in the batch.
    std::size_t add(const std::string& path) {
        const auto [place, fresh] = index_.insert(path);
        if (fresh) paths_.push_back(&path);
        return place;
    }
    void test() {
        struct Folder {
            std::size_t paths = 0;
            bool looked = false;
            bool present = false;
            bool listed = false;
            std::string names;
            TextIndex regular_files;
        };
        // Below this many paths in one folder, testing each costs less than listing the folder.
        constexpr std::size_t listed_from = 16;
        constexpr auto no_folder = std::numeric_limits<std::size_t>::max();
        // A folder's listing indexes its own `names`: `folders` is complete before any listing,
        // so no Folder moves afterwards.
        TextIndex folder_index(paths_.size());
        std::vector<Folder> folders;
        std::vector<std::size_t> folder_of(paths_.size(), no_folder);
        for (std::size_t i = 0; i < paths_.size(); ++i) {
            const auto folder = folder_part(*paths_[i]);
            if (folder.empty()) continue;
            const auto [number, fresh] = folder_index.insert(folder);
            if (fresh) folders.emplace_back();
            ++folders[number].paths;
            folder_of[i] = number;
        }
        missing_.resize(paths_.size());
        for (std::size_t i = 0; i < paths_.size(); ++i) {
            const std::string& path = *paths_[i];
            if (folder_of[i] != no_folder) {
                auto& known = folders[folder_of[i]];
                const auto folder = folder_index[folder_of[i]];
                if (known.paths > 1 && !known.looked) {
                    known.looked = true;
                    const std::string folder_text(folder);
                    known.present = is_folder_at(folder_text);
                    if (known.present && known.paths >= listed_from)
                        known.listed = list_regular_files(folder_text, known.paths, known.names, known.regular_files);
                }
                if (known.looked && !known.present) {
                    missing_[i] = true;
                    continue;
                }
                if (known.listed && known.regular_files.find(std::string_view(path).substr(folder.size() + 1))) {
                    missing_[i] = false;
                    continue;
                }
            }
            missing_[i] = !is_regular_file_at(path);
        }
    }
    bool missing(std::size_t place) const { return missing_[place]; }

private:
    TextIndex index_;
    std::vector<const std::string*> paths_;
    std::vector<bool> missing_;
};

// What one audio track's resolution needs between the two presence passes.
struct Pending {
    AudioTrack* audio;
    bool absolute;
    std::size_t absolute_place = 0;
    std::optional<std::string> joined_relpath;
    std::size_t relative_place = 0;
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
    // Where "/" is the separator, a leading one (tested above) is what makes a path absolute.
    if constexpr (std::filesystem::path::preferred_separator == '/') return false;
    else return std::filesystem::path(text).is_absolute();
}

std::filesystem::path join_on_folder(const std::filesystem::path& folder, std::string_view relative) {
    return std::filesystem::path(join_on_folder_text(folder.native(), relative));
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
    std::vector<Pending> pending;
    for_each_audio(project, [&](AudioTrack& audio) {
        pending.push_back(Pending{&audio, is_absolute_path_text(audio.path), 0, std::nullopt, 0});
    });
    PresenceBatch absolute(pending.size());
    for (auto& p : pending)
        if (p.absolute) p.absolute_place = absolute.add(p.audio->path);
    absolute.test();

    const std::string& folder_text = folder.native();
    for (auto& p : pending) {
        if (p.absolute && !absolute.missing(p.absolute_place)) continue;
        const std::string& relpath = p.audio->relpath;
        if (relpath.empty() || is_absolute_path_text(relpath)) continue;
        p.joined_relpath = join_on_folder_text(folder_text, relpath);
    }
    // The joined texts stay in place from here on: `pending` no longer grows.
    PresenceBatch relative(pending.size());
    for (auto& p : pending)
        if (p.joined_relpath) p.relative_place = relative.add(*p.joined_relpath);
    relative.test();

    for (auto& p : pending) {
        AudioTrack& audio = *p.audio;
        if (p.absolute && !absolute.missing(p.absolute_place)) {
            audio.relpath.clear();
            continue;
        }
        if (p.joined_relpath && !relative.missing(p.relative_place)) {
            if (core::is_valid_utf8(*p.joined_relpath)) {
                audio.path = std::move(*p.joined_relpath);
                audio.relpath.clear();
            }
            continue;
        }
        if (!p.absolute) {
            auto joined = join_on_folder_text(folder_text, audio.path);
            if (core::is_valid_utf8(joined)) {
                audio.path = std::move(joined);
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
