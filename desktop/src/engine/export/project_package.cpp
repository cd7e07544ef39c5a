/*
 * Builds what an archive or send carries: the list of source files with their entry names, their
 * total size, the missing paths, and the project text that refers to those entries. One pass over
 * the tracks rewrites the paths in a copy of the project while it collects the files, and the XML
 * is made from that copy at the end. A map from path key to entry name lets tracks that use the
 * same file share one entry.
 */
#include "engine/export/project_package.hpp"

#include <sys/stat.h>

#include <map>
#include <set>

#include <fmt/format.h>

#include "engine/export/file_names.hpp"
#include "engine/project/audio_files.hpp"
#include "engine/project/project_writer.hpp"

namespace tolvane::engine::exporting {
namespace {

// The project folder and the writer's base folder both get this value: no real path lies under
// it, so the writer keeps every rewritten relpath as it is.
const std::string export_marker = std::string(1, '\0') + "export";

// Paths compare component by component: "\" and "/" and doubled separators are the same.
std::string path_key(std::string_view path) {
    // Each part ends in a NUL, which no path component can hold, so "ab/c" and "a/bc" keep
    // different keys.
    std::string key;
    for (auto part : project::path_parts(path)) {
        key += part;
        key.push_back('\0');
    }
    return key;
}

// "Intro.wav", then "Intro 2.wav", "Intro 3.wav", ...: the first whose lower-case form is free.
std::string unique_name(const std::string& name, std::set<std::string>& used) {
    std::string chosen = name;
    if (used.contains(project::unicode_lower(chosen))) {
        const auto dot = name.rfind('.');
        // A dot in first place starts no extension: a second ".wav" becomes ".wav 2".
        const bool has_extension = dot != std::string::npos && dot != 0;
        const std::string stem = has_extension ? name.substr(0, dot) : name;
        const std::string extension = has_extension ? name.substr(dot + 1) : std::string();
        for (std::uint64_t n = 2;; ++n) {
            chosen = has_extension ? fmt::format("{} {}.{}", stem, n, extension) : fmt::format("{} {}", stem, n);
            if (!used.contains(project::unicode_lower(chosen))) break;
        }
    }
    // Numbered names are recorded too: if "kick 2.wav" was made up for an earlier file, a source
    // really called that becomes "kick 2 2.wav".
    used.insert(project::unicode_lower(chosen));
    return chosen;
}

}  // namespace

std::string audio_folder_name(std::string_view export_name) { return fmt::format("{}-audio_files", export_name); }

ProjectPackage prepare_project_package(const project::Project& project, std::string_view export_name) {
    ProjectPackage package;
    project::Project copy = project;
    const std::string folder = audio_folder_name(export_name);
    std::map<std::string, std::string> entries;  // path key -> entry name
    std::set<std::string> used;                  // lower-case unique names
    std::set<std::string> missing_seen;

    for (auto& cue : copy.cues) {
        for (auto& track : cue.tracks) {
            AudioTrack* audio = track.audio();
            if (!audio || audio->path.empty()) continue;
            const std::string key = path_key(audio->path);
            if (const auto found = entries.find(key); found != entries.end()) {
                audio->path = found->second;
                audio->relpath = found->second;
                continue;
            }
            const std::filesystem::path source(audio->path);
            struct stat info {};
            // stat follows links, so a linked audio file is packed with its target's content; a
            // folder counts as missing.
            if (::stat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
                if (missing_seen.insert(audio->path).second) package.missing.push_back(audio->path);
                // A missing track keeps its original path in the exported project.
                audio->relpath.clear();
                continue;
            }
            const std::string last = source.has_filename() ? path_text(source.filename()) : std::string("audio");
            // Sanitizing comes before the uniqueness check because it can make names equal:
            // "a?.wav" and "a*.wav" both become "a_.wav", and the second is stored as "a_ 2.wav".
            const std::string entry = folder + "/" + unique_name(sanitize_file_name(last), used);
            package.files.push_back({source, entry});
            package.total_bytes += static_cast<std::uint64_t>(info.st_size);
            entries.emplace(key, entry);
            audio->path = entry;
            audio->relpath = entry;
        }
    }

    copy.project_folder = export_marker;
    package.project_text = project::project_to_xml(copy, export_marker);
    return package;
}

}  // namespace tolvane::engine::exporting
