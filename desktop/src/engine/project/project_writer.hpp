#pragma once
// Writing a project as the text of a project file. A pure function of the project and the base
// folder: the same input always gives the same text, which the unsaved-changes test relies on.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/eq.hpp"
#include "engine/project/project.hpp"
#include "engine/project/xml_writer.hpp"
#include "engine/tracks/track.hpp"

namespace tolvane::engine::project {

// What this program writes as the file's `version` and `versiondisplay`. The number grows with
// every release: a reader compares it with its own to tell a file from a newer version.
inline constexpr std::string_view writer_version = "1795892072";
inline constexpr std::string_view writer_version_display = "2026.11.28-1954";

// `base_folder`: the folder of the file being written; audio paths inside it get a `relpath`.
// Without one, no track has a `relpath`.
std::string project_to_xml(const Project& project, const std::optional<std::string>& base_folder);

// A track's `tags` element; nothing for a track without tag conditions.
void write_track_tags(XmlWriter& writer, const std::vector<TrackTag>& tags);
// An `eq` element; nothing for an equaliser without bands.
void write_equalizer(XmlWriter& writer, const Equalizer& eq);

// The parts of a path text, split at "/" and "\" (empty and "." parts dropped, a leading
// separator kept as a part of its own), so paths written on another system compare too.
std::vector<std::string_view> path_parts(std::string_view path);

// Calls `on_part(part)` for each of path_parts' parts in order, until it returns false.
template <class OnPart>
void for_each_path_part(std::string_view path, OnPart&& on_part) {
    const auto is_separator = [](char c) { return c == '/' || c == '\\'; };
    if (!path.empty() && is_separator(path.front()) && !on_part(path.substr(0, 1))) return;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end])) ++end;
        const auto part = path.substr(start, end - start);
        if (!part.empty() && part != "." && !on_part(part)) return;
        start = end + 1;
    }
}

}  // namespace tolvane::engine::project
