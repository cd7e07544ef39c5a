#include "web_remote/password_header.hpp"

#include <algorithm>

namespace web_remote {

namespace {

bool printable_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

bool kept_in_uri_component(unsigned char b) {
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) return true;
    return std::string_view("-_.!~*'()").find(static_cast<char>(b)) != std::string_view::npos;
}

}  // namespace

std::string password_header_value(std::string_view password) {
    if (printable_ascii(password)) return std::string(password);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(password.size() * 3);
    for (char ch : password) {
        const auto b = static_cast<unsigned char>(ch);
        if (kept_in_uri_component(b)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 0xF]);
        }
    }
    return out;
}

}  // namespace web_remote
