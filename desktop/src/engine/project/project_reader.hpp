#pragma once
// Reading a whole project file: all or nothing. The first fault refuses the file with one
// message; what a damaged or hand-edited file may hold besides (empty or repeated ids,
// non-finite numbers, unsorted envelopes, out-of-range group colours, outputs of the retired
// bridge type) is repaired after the read.
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "engine/project/project.hpp"
#include "engine/project/read_error.hpp"

namespace tolvane::engine::project {

// The largest project file. A larger file is refused before it is read; the desk writes no
// larger text, and opens no show whose text as saved would be larger, so that what opens can be
// saved after edits of the same size and read again.
inline constexpr std::size_t max_project_file_size = std::size_t{256} << 20;

// The project in `text` (a whole document), read and repaired; its settings name stays as
// stored. Text that is not UTF-8 is refused.
ReadResult<Project> read_project_text(std::string_view text);

// Reads the file and names the project after it (the file name with its extension). The
// stored version is returned as read: whether it is newer than this program is for the caller.
ReadResult<Project> read_project_file(const std::filesystem::path& path);

}  // namespace tolvane::engine::project
