/*
 * Decodes, checks, encodes, repairs and shortens UTF-8 text. utf8_decode holds the rules for a
 * well-formed character, and the validity check, the lossy copy and the prefix cut all rely on its
 * result: a byte length, or 0 for refused input. utf8_append goes the other way and turns a code
 * point into bytes.
 */
#include "core/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace core {

// Leaves `out` untouched when it returns 0. The bytes E5 85 AC give 5, then 0x145, then 0x516C,
// and a length of 3.
std::size_t utf8_decode(std::string_view s, char32_t& out) noexcept {
    if (s.empty()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    std::size_t n = 0;
    char32_t cp = 0, min = 0;
    if (c < 0x80) {
        out = c;
        return 1;
    }
    if ((c & 0xE0) == 0xC0) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    // `min` refuses overlong forms: C0 AF would give 0x2F, which is below 0x80 and has a one-byte
    // form. Surrogates are not characters in UTF-8.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    out = cp;
    return n;
}

bool is_valid_utf8(std::string_view text) noexcept {
    // Whether the `words` eight-byte words at `p` are all ASCII.
    const auto ascii = [](const char* p, std::size_t words) noexcept {
        std::uint64_t any = 0;
        for (std::size_t i = 0; i < words; ++i) {
            std::uint64_t word = 0;
            std::memcpy(&word, p + 8 * i, 8);
            // Gathering the high bits of all words allows a single test at the end, and the mask
            // works in either byte order.
            any |= word;
        }
        return (any & 0x8080808080808080ULL) == 0;
    };
    while (!text.empty()) {
        // Most of what the desk reads is ASCII: skip it 32, else eight bytes at a time.
        if (text.size() >= 32 && ascii(text.data(), 4)) {
            text.remove_prefix(32);
            continue;
        }
        if (text.size() >= 8 && ascii(text.data(), 1)) {
            text.remove_prefix(8);
            continue;
        }
        char32_t c = 0;
        const std::size_t n = utf8_decode(text, c);
        if (n == 0) return false;
        text.remove_prefix(n);
    }
    return true;
}

void utf8_append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Each refused byte becomes one U+FFFD, so a lone E5 85 yields two. As that takes three bytes, the
// result can outgrow the reserve.
std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t c = 0;
        const auto length = utf8_decode(bytes, c);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
    return out;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) noexcept {
    if (text.size() <= max_bytes) return text;
    std::size_t end = max_bytes;
    // Steps back over at most three continuation bytes to the start of the character at the cut.
    // For E5 85 AC and a limit of 2 it reaches 0, the character ends at 3, past the limit, and the
    // result is empty. Malformed bytes there leave the cut at max_bytes.
    std::size_t start = end;
    while (start > 0 && end - start < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    char32_t c = 0;
    const std::size_t n = utf8_decode(text.substr(start), c);
    if (n > 0 && start + n > end) end = start;
    return text.substr(0, end);
}

}  // namespace core
