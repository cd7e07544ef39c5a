#pragma once
// Percent-encoding of a text for a header value or a URI part: ASCII letters and digits stay, so
// do the bytes in `kept`; every other byte becomes %XY with upper-case hex.
// The set that stays is the caller's form: the desk's sender keeps URI unreserved characters, the
// web remote what a browser's encodeURIComponent keeps.
#include <string>
#include <string_view>

namespace core {

std::string percent_encode(std::string_view text, std::string_view kept);

}  // namespace core
