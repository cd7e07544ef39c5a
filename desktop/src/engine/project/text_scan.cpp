#include "engine/project/text_scan.hpp"

#include <cstdint>

namespace tolvane::engine::project {
namespace {

constexpr bool is_white_space(std::uint32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Decodes the character starting at text[i]; `length` 0 when the bytes are not UTF-8.
std::uint32_t decode_at(std::string_view text, std::size_t i, std::size_t& length) noexcept {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > text.size()) {
        length = 0;
        return 0;
    }
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    length = n;
    return cp;
}

// The start of the character that ends just before `end`.
std::size_t previous_start(std::string_view text, std::size_t end) noexcept {
    std::size_t i = end - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80 && end - i < 4) --i;
    return i;
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        const auto cp = decode_at(text, begin, length);
        if (length == 0 || !is_white_space(cp)) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const auto start = previous_start(text, end);
        std::size_t length = 0;
        const auto cp = decode_at(text, start, length);
        if (length == 0 || start + length != end || !is_white_space(cp)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool is_unicode_white_space_only(std::string_view text) noexcept { return trim_unicode_white_space(text).empty(); }

}  // namespace tolvane::engine::project

namespace tolvane::engine::project {

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t length = 0;
        const auto cp = decode_at(bytes, i, length);
        const bool valid = length > 0 && [&] {
            for (std::size_t k = 1; k < length; ++k)
                if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
            const std::uint32_t min = length == 1 ? 0 : length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
            return cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }();
        if (valid) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

}  // namespace tolvane::engine::project
