#include "engine/project/read_error.hpp"

#include <fmt/format.h>

#include "core/debug_quote.hpp"

namespace tolvane::engine::project {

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
    return {fmt::format("invalid type: string {}, expected {}", core::debug_quoted(text), expected)};
}

ReadError invalid_boolean(std::string_view text) { return {fmt::format("invalid boolean string: {}", text)}; }

}  // namespace tolvane::engine::project
