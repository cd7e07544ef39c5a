/*
 * Builds the message texts of failed record reads and returns each as a ReadError. The functions
 * that quote a stored value cut a long one to quoted_value_bytes first, so a message stays short
 * whatever the file holds.
 */
#include "engine/project/read_error.hpp"

#include <fmt/format.h>

#include "core/debug_quote.hpp"
#include "core/utf8.hpp"

namespace tolvane::engine::project {

std::string value_excerpt(std::string_view text) {
    // The limit counts bytes, not characters: a text of exactly 40 bytes comes back whole, one of
    // 41 as a start of at most 40 with the ellipsis after it.
    if (text.size() <= quoted_value_bytes) return std::string(text);
    return std::string(core::utf8_prefix(text, quoted_value_bytes)) + "\u2026";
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
    return {fmt::format("unknown variant `{}`, expected {}", value_excerpt(text), expected)};
}

ReadError invalid_type(std::string_view text, std::string_view expected) {
    // The ellipsis of a cut value stands after the quotes: what they hold is what the file holds.
    const std::string_view start = text.size() <= quoted_value_bytes ? text : core::utf8_prefix(text, quoted_value_bytes);
    // `start` is shorter than `text` only after a cut, so comparing the two sizes decides whether
    // the ellipsis is written.
    return {fmt::format("invalid type: string {}{}, expected {}", core::debug_quoted(start),
                        start.size() < text.size() ? "\u2026" : "", expected)};
}

ReadError invalid_boolean(std::string_view text) { return {fmt::format("invalid boolean string: {}", value_excerpt(text))}; }

}  // namespace tolvane::engine::project
