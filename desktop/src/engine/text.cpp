/*
 * Recognises Unicode white space in UTF-8 text, trims and splits by it, and parses bounded
 * unsigned numbers. Trimming and splitting both rest on unicode_space_at, which decodes one
 * character at the front of a view. Their results are views into the caller's text, so they stay
 * valid only as long as its bytes do.
 */
#include "engine/text.hpp"

#include "core/utf8.hpp"

namespace tolvane::engine {
namespace {

bool is_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::size_t unicode_space_at(std::string_view text) noexcept {
    if (text.empty()) return 0;
    char32_t c = 0;
    const std::size_t n = core::utf8_decode(text, c);
    return n != 0 && is_space(c) ? n : 0;
}

std::string_view trim_unicode_space(std::string_view text) noexcept {
    while (const std::size_t n = unicode_space_at(text)) text.remove_prefix(n);
    // From the end: white space is at most 3 bytes long; try each length.
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
            // A match must fill the whole suffix: for text ending in a space and "a", the two-byte
            // suffix starts with a space of length 1, so nothing is cut.
            if (unicode_space_at(text.substr(text.size() - n)) == n) {
                text.remove_suffix(n);
                trimmed = true;
                break;
            }
        }
    }
    return text;
}

std::vector<std::string_view> split_unicode_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        if (const std::size_t n = unicode_space_at(text.substr(i))) {
            if (i > start) pieces.push_back(text.substr(start, i - start));
            i += n;
            start = i;
        } else {
            ++i;
        }
    }
    if (i > start) pieces.push_back(text.substr(start, i - start));
    return pieces;
}

std::optional<std::uint64_t> parse_unsigned_digits(std::string_view text, std::uint64_t max) noexcept {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Both checks come before the arithmetic they guard, so nothing overflows. With max 255,
        // "256" passes here with 25, becomes 250 and fails below because 6 exceeds 5.
        if (value > max / 10) return std::nullopt;
        value *= 10;
        if (digit > max - value) return std::nullopt;
        value += digit;
    }
    return value;
}

}  // namespace tolvane::engine
