#pragma once
// The link's fixed 64-byte name fields: peers read them as NUL-padded UTF-8.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace orrinlink {

inline constexpr std::size_t name_field_size = 64;
using NameField = std::array<char, name_field_size>;

// Cuts the text at its first NUL, then to at most 64 bytes without splitting a UTF-8 character
// (a peer that decodes strictly would drop a name ending in half a character), and pads with NULs.
NameField write_name_field(std::string_view text) noexcept;

// Reads a field up to its first NUL, or all 64 bytes when it has none.
std::string read_name_field(std::span<const char, name_field_size> field);

}  // namespace orrinlink
