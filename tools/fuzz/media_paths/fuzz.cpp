// Paths arrive as text from other desks (stored paths and relative paths in project files) and
// from the file dialog. Whatever the bytes: the absolute test, the join, the split, the common
// tail and the relocation candidates never crash; split pieces are never empty; a candidate
// always starts with the new root and holds no ".", ".." or drive piece after it.
//
// Input: three texts separated by NUL bytes: a stored path, another stored path, a chosen path.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/project/media_paths.hpp"
#include "engine/project/relocation_paths.hpp"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::string_view take(std::string_view& rest) {
    auto nul = rest.find('\0');
    std::string_view piece = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace project = tolvane::engine::project;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view old_path = take(rest);
    const std::string_view other_path = take(rest);
    const std::string_view chosen = take(rest);

    (void)project::is_absolute_path_text(old_path);
    auto joined = project::join_on_folder("/show", other_path);
    check(joined.native().rfind("/show", 0) == 0, "a joined path left its folder's front");
    for (const auto& piece : project::split_path_components(old_path)) {
        check(!piece.empty(), "an empty piece");
        check(piece.find('/') == std::string::npos && piece.find('\\') == std::string::npos, "a separator in a piece");
    }
    (void)project::common_tail(project::split_path_components(old_path), project::split_path_components(chosen));

    const auto plan = project::plan_relocation(old_path, std::filesystem::path(chosen));
    const auto candidate = project::relocation_candidate(plan, other_path);
    if (candidate) {
        const std::string& root = plan.new_root.native();
        const std::string& whole = candidate->native();
        check(whole.rfind(root, 0) == 0, "a candidate outside the new root");
        for (const auto& piece : project::split_path_components(std::string_view(whole).substr(root.size()))) {
            check(piece != "." && piece != ".." && !project::is_drive_piece(piece), "a bad piece after the new root");
        }
    }
    return 0;
}
