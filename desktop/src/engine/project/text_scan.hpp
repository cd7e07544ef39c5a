#pragma once
// Unicode white space (the White_Space property) in UTF-8 text, for the few stored values that
// are judged by it (checksums, network hosts).
#include <string>
#include <string_view>

#include "core/utf8.hpp"

namespace tolvane::engine::project {

std::string_view trim_unicode_white_space(std::string_view text) noexcept;
// True when the text is empty or holds nothing but white space.
bool is_unicode_white_space_only(std::string_view text) noexcept;

using core::lossy_utf8;

}  // namespace tolvane::engine::project
