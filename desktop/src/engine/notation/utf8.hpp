#pragma once
// The notation reads and writes text by position; these adapt core's UTF-8 helpers to that.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/utf8.hpp"

namespace tolvane::engine::notation {

struct Decoded {
    char32_t code_point = 0;
    std::size_t length = 0;  // 0: not a valid UTF-8 sequence at this position
};

// Decodes the character starting at text[at]; rejects overlong forms, surrogates and values
// beyond U+10FFFF.
inline Decoded decode_utf8(std::string_view text, std::size_t at) noexcept {
    Decoded d;
    d.length = core::utf8_decode(text.substr(at), d.code_point);
    return d;
}

using core::is_valid_utf8;

// White space beyond ASCII that the notation allows between tokens.
inline bool is_wide_space(char32_t cp) noexcept {
    return cp == 0x85 || cp == 0x200E || cp == 0x200F || cp == 0x2028 || cp == 0x2029;
}

inline void append_utf8(std::string& out, char32_t code_point) { core::utf8_append(out, code_point); }

}  // namespace tolvane::engine::notation
