/*
 * Percent-encodes text byte by byte, passing through ASCII letters, digits and the characters in
 * kept.
 */
#include "core/percent_encoding.hpp"

namespace core {

std::string percent_encode(std::string_view text, std::string_view kept) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Unsigned, so that bytes from 0x80 up index hex correctly: "é" in UTF-8 becomes "%C3%A9".
        // A '%' is itself escaped unless kept lists it.
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            kept.find(ch) != std::string_view::npos) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 0xF]);
        }
    }
    return out;
}

}  // namespace core
