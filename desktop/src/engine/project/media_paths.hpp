#pragma once
// Audio file paths as a project file stores them. Projects travel between desks, Windows ones
// too, so the tests here are textual: "C:\Show\a.wav" and "\\server\share\a.wav" are absolute
// on this machine as well, and both "/" and "\" separate components when a stored path is taken
// apart. A relative path stored in a project joins onto a folder only at "/".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.hpp"
#include "engine/project/project.hpp"

namespace tolvane::engine::project {

// A drive letter, ":" and a slash or backslash; a leading "/" or "\"; or absolute by this
// platform's own rules. "C:name" (drive-relative) is relative.
bool is_absolute_path_text(std::string_view text) noexcept;

// `folder` followed by the pieces of `relative` between "/" (a "\" stays inside its piece);
// empty pieces and "." are skipped, ".." is kept as a component.
std::filesystem::path join_on_folder(const std::filesystem::path& folder, std::string_view relative);

// The pieces between "/" and "\" separators, without empty pieces.
std::vector<std::string> split_path_components(std::string_view text);

// The path as text; none when it is not valid UTF-8.
std::optional<std::string> path_text(const std::filesystem::path& path);

// Points every audio track at a file on this machine where it can: the stored absolute `path`
// when that file is there, else `relpath` under `folder` when that file is there, else a relative
// `path` joined onto `folder` (untested); otherwise both texts stay. A folder named by a path
// counts as missing. Sets `project_folder`. Blocking: it tests the file system.
void resolve_media_paths(Project& project, const std::filesystem::path& folder);

// The background load: reads the file and resolves its media paths against the file's folder.
// The error is the reader's message. Blocking.
core::expected<Project, std::string> load_project_job(const std::filesystem::path& path);

}  // namespace tolvane::engine::project
