#pragma once
// A text as a quoted, escaped literal for messages ("line \"a\\tb\""): double quotes around it,
// backslash escapes for \" \\ \n \r \t \0, other control characters as \u{hex}, invalid UTF-8
// bytes as \u{fffd}; every other character as it is.
#include <string>
#include <string_view>

namespace core {

std::string debug_quoted(std::string_view text);

}  // namespace core
