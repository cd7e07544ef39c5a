#pragma once
// Unicode white space in UTF-8 text: the trimming and splitting rules that command values, preset
// files, stored values and settings use. Bytes that are not valid UTF-8 count as ordinary
// characters. And the plain unsigned number that stored values and typed fields share.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tolvane::engine {

// The White_Space characters (tab..carriage return, space, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000): the length in bytes of the one that
// starts `text`, or 0 when `text` does not start with one.
std::size_t unicode_space_at(std::string_view text) noexcept;

std::string_view trim_unicode_space(std::string_view text) noexcept;

// The pieces between runs of white space; none for blank text.
std::vector<std::string_view> split_unicode_space(std::string_view text);

// One optional "+", then decimal digits and nothing else (no white space), leading zeros
// allowed; none when the value exceeds `max`.
std::optional<std::uint64_t> parse_unsigned_digits(std::string_view text, std::uint64_t max) noexcept;

}  // namespace tolvane::engine
