#pragma once
// Checks the shape of a log line's time stamp ("2026-12-15T17:36:53.123456Z").
#include <cctype>
#include <string_view>

namespace test_support {

inline bool is_utc_stamp(std::string_view text) {
    constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd.ddddddZ";
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0 : text[i] == shape[i];
        if (!ok) return false;
    }
    return true;
}

// True when some line of `text` is a time stamp, one space and then `rest_prefix`.
inline bool has_stamped_line(std::string_view text, std::string_view rest_prefix) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find('\n', at);
        const auto line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (line.size() > 28 && is_utc_stamp(line.substr(0, 27)) && line[27] == ' ' &&
            line.substr(28).starts_with(rest_prefix)) {
            return true;
        }
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return false;
}

}  // namespace test_support
