#pragma once
// Unicode White_Space in UTF-8 text (tab..carriage return, space, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000). Bytes that are not valid UTF-8 count
// as ordinary characters. Pure functions, any thread.
#include <cstddef>
#include <string_view>

namespace shared_ui::utility {

// Length in bytes of the white-space character that starts `text`; 0 when it starts with
// anything else (an invalid byte included) or is empty.
std::size_t unicode_space_at(std::string_view text);

// Length in bytes of the character that starts `text`: an invalid byte counts as one character,
// and so does an empty text (callers step forward by it).
std::size_t character_at(std::string_view text);

std::string_view trim_unicode_space_start(std::string_view text);
std::string_view trim_unicode_space(std::string_view text);

}  // namespace shared_ui::utility
