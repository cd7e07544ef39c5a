#pragma once
// Base64: the standard alphabet, as the page's headers and the update signatures and keys use it
// (decoded strictly: canonical padding, no white space, zero unused bits), and the URL-safe
// alphabet with padding for the edit socket's keys.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace core {

std::string base64_encode(std::span<const std::uint8_t> bytes, bool url_safe = false);
inline std::string base64_encode(std::string_view text, bool url_safe = false) {
    return base64_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, url_safe);
}
// None when `text` is not canonical standard base64.
std::optional<std::string> base64_decode_strict(std::string_view text);

}  // namespace core
