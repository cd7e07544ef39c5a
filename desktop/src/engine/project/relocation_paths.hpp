#pragma once
// Finding moved audio files from one answer: the user locates one missing file, and the part of
// its old path that differs from the chosen path is taken to have moved to the chosen folder.
// Every other missing file below the same old folder is looked for at the same place below the
// new one. Stored paths are split textually ("/" and "\" both separate), so paths stored on a
// Windows desk match as they would there; names compare ignoring ASCII case only.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::engine::project {

// Same length and the same bytes once A..Z are mapped onto a..z.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept;

// How many trailing components `a` and `b` share (compared ignoring ASCII case).
std::size_t common_tail(const std::vector<std::string>& a, const std::vector<std::string>& b) noexcept;

// A letter and ":" (a drive designator, "C:" or "C:name"): such a piece does not start with a
// plain name.
bool is_drive_piece(std::string_view piece) noexcept;

struct RelocationPlan {
    std::vector<std::string> old_prefix;         // the old components that moved
    std::filesystem::path new_root;              // where they moved to
    std::vector<std::string> new_folder_names;   // the common folders as the chosen path writes them
};

// The plan that the answer `chosen` for the missing file `old_path` gives.
RelocationPlan plan_relocation(std::string_view old_path, const std::filesystem::path& chosen);

// Where `stored_path` would be under the plan; none when it is not below the old prefix or a
// piece after it is ".", ".." or a drive designator. The result always starts with `new_root`.
std::optional<std::filesystem::path> relocation_candidate(const RelocationPlan& plan, std::string_view stored_path);

}  // namespace tolvane::engine::project
