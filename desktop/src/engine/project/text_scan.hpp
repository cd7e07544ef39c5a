#pragma once
// Scans of stored text values: Unicode white space (the White_Space property) in UTF-8 text, for
// the few values that are judged by it (checksums, network hosts), and small plain numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/utf8.hpp"

namespace tolvane::engine::project {

std::string_view trim_unicode_white_space(std::string_view text) noexcept;
// True when the text is empty or holds nothing but white space.
bool is_unicode_white_space_only(std::string_view text) noexcept;

// "+"? ASCII digits, nothing else (leading zeros allowed), at most `max`.
std::optional<std::uint32_t> parse_small_number(std::string_view text, std::uint32_t max) noexcept;

using core::lossy_utf8;

}  // namespace tolvane::engine::project
