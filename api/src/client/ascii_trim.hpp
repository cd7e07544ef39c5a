#pragma once
// The ASCII white space (space, tab, CR, LF, FF, VT) around the update service's texts: a key
// handed in by the build, a line of release notes.
#include <string_view>

namespace api::detail {

inline std::string_view trim_ascii_space(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace api::detail
