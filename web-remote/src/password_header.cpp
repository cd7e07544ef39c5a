/*
 * Passes printable ASCII passwords, the empty one included, unchanged and percent-encodes all
 * others, so the value holds no control or non-ASCII bytes.
 */
#include "web_remote/password_header.hpp"

#include <algorithm>

#include "web_remote/uri_component.hpp"

namespace web_remote {

std::string password_header_value(std::string_view password) {
    const bool printable_ascii =
        std::all_of(password.begin(), password.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    return printable_ascii ? std::string(password) : encode_uri_component(password);
}

}  // namespace web_remote
