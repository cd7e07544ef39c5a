#pragma once
// Reading UTF-8 one character at a time.
#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// Decodes the character that starts `text` into `out` and returns its length in bytes; 0 when
// `text` is empty or does not start with a valid, shortest-form UTF-8 sequence.
std::size_t utf8_decode(std::string_view text, char32_t& out) noexcept;

bool is_valid_utf8(std::string_view text) noexcept;

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void utf8_append(std::string& out, char32_t code_point);

// The text with every byte that does not start a valid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The longest start of `text` of at most `max_bytes` bytes that does not end inside a character:
// a character the limit falls inside is left out whole; stray continuation bytes, which belong to
// no character, are cut where they fall.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) noexcept;

}  // namespace core
