/*
 * Turns text into a fixed-size name field padded with zeros, and back; the writer cuts long text
 * between characters, and both readers check the UTF-8.
 */
#include "orrinlink/name_field.hpp"

#include <algorithm>

#include "core/utf8.hpp"

namespace orrinlink {

NameField write_name_field(std::string_view text) noexcept {
    text = text.substr(0, text.find('\0'));
    std::size_t length = std::min(text.size(), name_field_size);
    if (length < text.size()) {
        // Step back over continuation bytes to the start of the character that does not fit.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    NameField field{};
    std::copy_n(text.data(), length, field.data());
    return field;
}

// The view points into the caller's field and must not outlive it. A non-zero byte after the first
// zero fails the parse; a field without a zero is text of full length.
std::optional<std::string_view> parse_name_field(std::span<const char, name_field_size> field) noexcept {
    const auto end = std::find(field.begin(), field.end(), '\0');
    if (std::any_of(end, field.end(), [](char c) { return c != '\0'; })) return std::nullopt;
    const std::string_view text(field.data(), static_cast<std::size_t>(end - field.begin()));
    if (!core::is_valid_utf8(text)) return std::nullopt;
    return text;
}

std::string read_name_field(std::span<const char, name_field_size> field) {
    const auto end = std::find(field.begin(), field.end(), '\0');
    std::string text(field.begin(), end);
    // Bytes after the first zero are ignored here, unlike in parse_name_field.
    if (!core::is_valid_utf8(text)) return {};
    return text;
}

}  // namespace orrinlink
