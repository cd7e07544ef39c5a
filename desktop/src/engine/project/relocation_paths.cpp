/*
 * Turns one located file into a rule for finding others, working on path components as text.
 * plan_relocation drops the tail that the old and the chosen path share and keeps what is left of
 * each as the prefix to replace and its replacement. relocation_candidate then applies that plan
 * to another stored path. Nothing here asks the file system whether a candidate exists.
 */
#include "engine/project/relocation_paths.hpp"

#include "core/utf8.hpp"
#include "engine/project/media_paths.hpp"

namespace tolvane::engine::project {
namespace {

char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Copies valid sequences unchanged and puts one U+FFFD for each byte that does not decode.
// Stepping over that single byte keeps the loop moving and lets decoding resume right after it.
std::string lossy_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t c = 0;
        std::size_t n = core::utf8_decode(bytes, c);
        if (n == 0) {
            core::utf8_append(out, U'\uFFFD');
            n = 1;
        } else {
            out.append(bytes.substr(0, n));
        }
        bytes.remove_prefix(n);
    }
    return out;
}

// The plain names of a native path: neither the root nor a drive or share prefix.
std::vector<std::string> name_components(const std::filesystem::path& path) {
    std::vector<std::string> names;
    for (const auto& part : path.relative_path()) {
        if (!part.empty()) names.push_back(lossy_text(part.native()));
    }
    return names;
}

}  // namespace

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

std::size_t common_tail(const std::vector<std::string>& a, const std::vector<std::string>& b) noexcept {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && equal_ignoring_ascii_case(a[a.size() - 1 - n], b[b.size() - 1 - n])) ++n;
    return n;
}

bool is_drive_piece(std::string_view piece) noexcept {
    if (piece.size() < 2 || piece[1] != ':') return false;
    char c = piece[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

RelocationPlan plan_relocation(std::string_view old_path, const std::filesystem::path& chosen) {
    std::vector<std::string> old_components = split_path_components(old_path);
    std::vector<std::string> chosen_components = name_components(chosen);
    std::size_t common = common_tail(old_components, chosen_components);

    RelocationPlan plan;
    // With x/Show/a.wav chosen as /y/show/a.wav, two names match: the prefix is {x}, new_root
    // climbs two levels to /y and new_folder_names is {show}. With no match the whole old path is
    // the prefix and new_root stays the chosen file itself.
    plan.old_prefix.assign(old_components.begin(), old_components.end() - static_cast<std::ptrdiff_t>(common));
    plan.new_root = chosen;
    for (std::size_t i = 0; i < common && plan.new_root.has_parent_path() && plan.new_root.parent_path() != plan.new_root;
         ++i) {
        plan.new_root = plan.new_root.parent_path();
    }
    // The last shared name is the file's own, so it is left out; one shared name means no shared
    // folder.
    if (common >= 2) {
        plan.new_folder_names.assign(chosen_components.end() - static_cast<std::ptrdiff_t>(common),
                                     chosen_components.end() - 1);
    }
    return plan;
}

std::optional<std::filesystem::path> relocation_candidate(const RelocationPlan& plan, std::string_view stored_path) {
    std::vector<std::string> components = split_path_components(stored_path);
    const std::size_t prefix = plan.old_prefix.size();
    if (components.size() < prefix) return std::nullopt;
    for (std::size_t i = 0; i < prefix; ++i) {
        if (!equal_ignoring_ascii_case(components[i], plan.old_prefix[i])) return std::nullopt;
    }
    std::filesystem::path candidate = plan.new_root;
    for (std::size_t k = 0; prefix + k < components.size(); ++k) {
        const std::string& piece = components[prefix + k];
        // ".." could climb out of new_root, and on Windows appending a drive designator can
        // replace the path built so far.
        if (piece == "." || piece == ".." || is_drive_piece(piece)) return std::nullopt;
        // The chosen path's spelling wins, which matters where the file system tells case apart:
        // x/SHOW/b.wav becomes /y/show/b.wav.
        bool renamed = k < plan.new_folder_names.size() && equal_ignoring_ascii_case(plan.new_folder_names[k], piece);
        candidate /= std::filesystem::path(renamed ? plan.new_folder_names[k] : piece);
    }
    return candidate;
}

}  // namespace tolvane::engine::project
