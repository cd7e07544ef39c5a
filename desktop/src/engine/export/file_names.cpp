/*
 * Turns free text and paths into names fit to store or show. sanitize_file_name replaces
 * characters in one pass, then trims, and only then tests for an empty or reserved name, because
 * trimming can produce either. The functions share no state and can be called in any order.
 */
#include "engine/export/file_names.hpp"

#include <fmt/format.h>

#include "core/atomic_write.hpp"
#include "core/utf8.hpp"

namespace tolvane::engine::exporting {
namespace {

bool replaced_by_underscore(char32_t c) noexcept {
    // Tests code points, not bytes: U+00C0 is stored as C3 80, and its byte 80 must not count as a
    // control character.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    switch (c) {
    case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|': return true;
    default: return false;
    }
}

char ascii_upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "com1.tar.gz" is reserved through its stem "COM1"; "COM10" has five characters and is not.
bool reserved_device_name(std::string_view name) {
    std::string stem(name.substr(0, name.find('.')));
    for (char& c : stem) c = ascii_upper(c);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' && stem[3] <= '9';
}

}  // namespace

std::string sanitize_file_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    while (!name.empty()) {
        char32_t c = 0;
        std::size_t n = core::utf8_decode(name, c);
        if (n == 0) {
            // Not UTF-8: the byte stays as it is (callers hand in text).
            out.push_back(name.front());
            name.remove_prefix(1);
            continue;
        }
        if (replaced_by_underscore(c)) out.push_back('_');
        else out.append(name.substr(0, n));
        name.remove_prefix(n);
    }
    // "  a/b?. " has become "  a_b_. " by now and ends as "a_b_"; a name of spaces alone is erased
    // whole here.
    const auto first = out.find_first_not_of(' ');
    out.erase(0, first == std::string::npos ? out.size() : first);
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    if (out.empty()) return "audio";
    if (reserved_device_name(out)) return "_" + out;
    return out;
}

std::string short_name_list(const std::vector<std::string>& paths) {
    std::string joined;
    const std::size_t shown = std::min<std::size_t>(paths.size(), 3);
    for (std::size_t i = 0; i < shown; ++i) {
        std::string_view p = paths[i];
        if (const auto cut = p.find_last_of("/\\"); cut != std::string_view::npos) p.remove_prefix(cut + 1);
        if (i > 0) joined += ", ";
        joined += p;
    }
    // Five paths give "a.wav, b.wav, c.wav and 2 more".
    if (paths.size() > 3) return fmt::format("{} and {} more", joined, paths.size() - 3);
    return joined;
}

std::filesystem::path part_file_path(const std::filesystem::path& path) {
    constexpr std::string_view suffix = ".part";
    return path.parent_path() / (core::name_with_room_for(path, suffix.size()) + std::string(suffix));
}

std::string path_text(const std::filesystem::path& path) { return core::lossy_utf8(path.native()); }

}  // namespace tolvane::engine::exporting
