#pragma once
// Bytes as the control tests compare them: upper-case hex pairs with one space between
// ("F0 7E 7F"), and "none" for no bytes at all.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace control_test {

inline std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const auto b : bytes) {
        if (!text.empty()) text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

inline std::string hex(const std::vector<std::uint8_t>& bytes) { return hex(std::span<const std::uint8_t>(bytes)); }

inline std::string hex(const std::optional<std::vector<std::uint8_t>>& bytes) { return bytes ? hex(*bytes) : "none"; }

}  // namespace control_test
