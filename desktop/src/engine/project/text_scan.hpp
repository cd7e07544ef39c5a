#pragma once
// Unicode white space (the White_Space property) in UTF-8 text, for the few stored values that
// are judged by it (checksums, network hosts).
#include <string>
#include <string_view>

namespace tolvane::engine::project {

std::string_view trim_unicode_white_space(std::string_view text) noexcept;
// True when the text is empty or holds nothing but white space.
bool is_unicode_white_space_only(std::string_view text) noexcept;

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace tolvane::engine::project
