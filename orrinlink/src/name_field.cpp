#include "orrinlink/name_field.hpp"

#include <algorithm>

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

std::string read_name_field(std::span<const char, name_field_size> field) {
    const auto end = std::find(field.begin(), field.end(), '\0');
    return std::string(field.begin(), end);
}

}  // namespace orrinlink
