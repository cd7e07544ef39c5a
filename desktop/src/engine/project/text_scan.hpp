#pragma once
// Scans of stored text values: whether a value is blank by Unicode white space (the White_Space
// property, for the few values that are judged by it: network hosts), and the lossy UTF-8 form of
// a stored name.
#include <string_view>

#include "core/utf8.hpp"
#include "engine/text.hpp"

namespace tolvane::engine::project {

// True when the text is empty or holds nothing but white space.
inline bool is_unicode_white_space_only(std::string_view text) noexcept { return trim_unicode_space(text).empty(); }

using core::lossy_utf8;

}  // namespace tolvane::engine::project
