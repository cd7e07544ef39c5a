#include "engine/project/read_error.hpp"

#include <fmt/format.h>

namespace tolvane::engine::project {

std::string debug_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\0': out += "\\0"; continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7f) {
            out += fmt::format("\\u{{{:x}}}", c);
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // The C1 control characters U+0080..U+009F.
            out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
    return out;
}

ReadError duplicate_field(std::string_view key) { return {fmt::format("duplicate field `{}`", key)}; }

ReadError missing_field(std::string_view key) { return {fmt::format("missing field `{}`", key)}; }

ReadError unknown_variant(std::string_view text, std::span<const std::string_view> names) {
    std::string expected;
    if (names.size() == 1) {
        expected = fmt::format("`{}`", names[0]);
    } else if (names.size() == 2) {
        expected = fmt::format("`{}` or `{}`", names[0], names[1]);
    } else {
        expected = "one of ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) expected += ", ";
            expected += fmt::format("`{}`", names[i]);
        }
    }
    return {fmt::format("unknown variant `{}`, expected {}", text, expected)};
}

ReadError invalid_type(std::string_view text, std::string_view expected) {
    return {fmt::format("invalid type: string {}, expected {}", debug_quoted(text), expected)};
}

ReadError invalid_boolean(std::string_view text) { return {fmt::format("invalid boolean string: {}", text)}; }

}  // namespace tolvane::engine::project
