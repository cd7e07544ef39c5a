#include "core/utf8.hpp"

namespace core {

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
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    out = cp;
    return n;
}

bool is_valid_utf8(std::string_view text) noexcept {
    while (!text.empty()) {
        char32_t c = 0;
        const std::size_t n = utf8_decode(text, c);
        if (n == 0) return false;
        text.remove_prefix(n);
    }
    return true;
}

}  // namespace core
