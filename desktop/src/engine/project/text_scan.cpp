/*
 * Trims Unicode white space from both ends of UTF-8 text, judges a text blank when trimming leaves
 * nothing, and parses decimal numbers up to a caller's limit. The trimmed view points into the
 * caller's text.
 */
#include "engine/project/text_scan.hpp"

#include <cstdint>

#include "core/utf8.hpp"

namespace tolvane::engine::project {
namespace {

constexpr bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t c = 0;
        const auto length = core::utf8_decode(text.substr(begin), c);
        // A zero length must end the loop, as `begin` would not advance.
        if (length == 0 || !is_white_space(c)) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // The character that ends at `end` starts at most three continuation bytes earlier.
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        char32_t c = 0;
        const auto length = core::utf8_decode(text.substr(start, end - start), c);
        // The decode must cover the whole span: in "x", 0x20, 0x80 the span is the last two bytes
        // but the space decodes as one, so both stay.
        if (length != end - start || !is_white_space(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool is_unicode_white_space_only(std::string_view text) noexcept { return trim_unicode_white_space(text).empty(); }

std::optional<std::uint32_t> parse_small_number(std::string_view text, std::uint32_t max) noexcept {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // Also refuses a lone "+".
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked per digit, so `value` is at most `max` before the next multiplication, which
        // fits 32 bits for `max` up to 429496728.
        if (value > max) return std::nullopt;
    }
    return value;
}

}  // namespace tolvane::engine::project
