#pragma once
// The link's fixed 64-byte name fields: peers read them as NUL-padded UTF-8.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orrinlink {

inline constexpr std::size_t name_field_size = 64;
using NameField = std::array<char, name_field_size>;

// Cuts the text at its first NUL, then to at most 64 bytes without splitting a UTF-8 character
// (a peer that decodes strictly would drop a name ending in half a character), and pads with NULs.
NameField write_name_field(std::string_view text) noexcept;

// The strict reading a decoder applies: the bytes before the first NUL (all 64 when there is
// none), provided every byte after that NUL is NUL too and the text is valid UTF-8; none
// otherwise, which makes the whole datagram invalid.
std::optional<std::string_view> parse_name_field(std::span<const char, name_field_size> field) noexcept;

// The lenient reading for display: the bytes before the first NUL (or all 64) when they are
// valid UTF-8, else the empty text. Bytes after the NUL are not looked at.
std::string read_name_field(std::span<const char, name_field_size> field);

}  // namespace orrinlink
