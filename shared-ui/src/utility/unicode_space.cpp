/*
 * Recognises white space by decoding one UTF-8 character at a time; the trims walk the text by the
 * byte lengths that the two measuring functions return.
 */
#include "utility/unicode_space.hpp"

#include "core/utf8.hpp"

namespace shared_ui::utility {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::size_t character_at(std::string_view text) {
    char32_t c = 0;
    std::size_t n = core::utf8_decode(text, c);
    // Never 0, so a scan that steps by this length cannot stall on an invalid byte.
    return n > 0 ? n : 1;
}

std::size_t unicode_space_at(std::string_view text) {
    char32_t c = 0;
    std::size_t n = core::utf8_decode(text, c);
    return (n > 0 && is_white_space(c)) ? n : 0;
}

std::string_view trim_unicode_space_start(std::string_view text) {
    while (std::size_t n = unicode_space_at(text)) text.remove_prefix(n);
    return text;
}

std::string_view trim_unicode_space(std::string_view text) {
    text = trim_unicode_space_start(text);
    // Forward scan: white space can only be recognised from the start of a character.
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (std::size_t n = unicode_space_at(text.substr(i))) {
            i += n;
        } else {
            i += character_at(text.substr(i));
            // Moves only past characters that are not white space, so inner spaces stay: "a b "
            // gives 1, then 3. A text of white space alone leaves it 0.
            end = i;
        }
    }
    return text.substr(0, end);
}

}  // namespace shared_ui::utility
