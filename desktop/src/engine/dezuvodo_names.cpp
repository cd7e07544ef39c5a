/*
 * Checks and cleans names that arrive as UTF-8 text. Two functions refuse: a file name or folder
 * path that breaks a rule gives no value, apart from the outer white space they trim. The third
 * repairs instead, so there is always something to show. All of them step through characters with
 * the same decoder and share one definition of a control character.
 */
#include "engine/dezuvodo_names.hpp"

#include <array>

#include "core/utf8.hpp"
#include "engine/text.hpp"

namespace tolvane::engine {
namespace {

char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_control(char32_t c) noexcept { return c < 32 || (c >= 127 && c <= 159); }

// Whether UTF-8 text holds a control character (C0, DEL or C1).
bool has_control(std::string_view text) noexcept {
    while (!text.empty()) {
        char32_t c = 0;
        auto n = core::utf8_decode(text, c);
        // A decode length of 0 would stall the loop, so one byte is consumed and judged by its own
        // value: 0x85 counts as a control, 0xE9 does not.
        if (n == 0) {
            n = 1;
            c = static_cast<unsigned char>(text.front());
        }
        if (is_control(c)) return true;
        text.remove_prefix(n);
    }
    return false;
}

// Windows reserves these device names whatever extension follows, so only the text before the
// first dot counts: "COM1.tar.gz" matches, "com10" does not.
bool reserved_stem(std::string_view piece) {
    std::string stem(piece.substr(0, piece.find('.')));
    for (char& c : stem) c = ascii_lower(c);
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

std::optional<std::string> accepted_file_name(std::string_view text) {
    if (auto cut = text.find_last_of("/\\"); cut != std::string_view::npos) text.remove_prefix(cut + 1);
    auto name = trim_unicode_space(text);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    std::string ext(name.substr(dot + 1));
    for (char& c : ext) c = ascii_lower(c);
    static constexpr std::array<std::string_view, 14> accepted{"mp3", "mp2", "wav", "ogg", "caf", "mp4", "m4a",
                                                               "mkv", "wma", "asf", "flac", "aiff", "webm", "tvproject"};
    bool known = false;
    for (auto a : accepted) known = known || a == ext;
    if (!known) return std::nullopt;
    // The name is not empty here, because a dot was found in it. This refuses ".a.wav", whose last
    // dot is not the first character.
    if (name.front() == '.') return std::nullopt;
    if (name.find(':') != std::string_view::npos || has_control(name)) return std::nullopt;
    return std::string(name);
}

std::optional<std::filesystem::path> split_relative_path(std::string_view text) {
    std::filesystem::path out;
    std::size_t start = 0;
    for (;;) {
        auto end = text.find('/', start);
        auto piece = trim_unicode_space(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
        // The empty test guards front() and back(), and also refuses "a//b" and a leading or
        // trailing slash. The dot tests stop "..", so the path cannot climb.
        if (piece.empty() || piece.front() == '.' || piece.back() == '.' || reserved_stem(piece) ||
            piece.find_first_of(":\\") != std::string_view::npos || has_control(piece))
            return std::nullopt;
        out /= std::string(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

std::string clean_display_text(std::string_view text) {
    std::string kept;
    std::size_t count = 0;
    // The limit counts kept characters, so dropped controls do not use it up, but outer spaces
    // trimmed at the end do.
    while (!text.empty() && count < 120) {
        char32_t c = 0;
        auto n = core::utf8_decode(text, c);
        if (n == 0) {
            n = 1;
            c = 0xFFFD;
        }
        if (!is_control(c)) {
            core::utf8_append(kept, c);
            ++count;
        }
        text.remove_prefix(n);
    }
    return std::string(trim_unicode_space(kept));
}

}  // namespace tolvane::engine
