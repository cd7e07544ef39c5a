#pragma once
// The value the web remote sends in "x-remote-password" with every guarded request. The desk
// compares the header both as sent and percent-decoded, so a password of printable ASCII goes as
// it is (a '%' in it stays, and still matches), and any other password goes percent-encoded as a
// URI component, since a header value cannot carry those bytes.
#include <string>
#include <string_view>

namespace web_remote {

inline constexpr std::string_view password_header_name = "x-remote-password";
// Where the page keeps the password the user entered (browser local storage).
inline constexpr std::string_view password_storage_key = "remote_password";

// As it is when every byte is 0x20..0x7E; otherwise letters, digits and - _ . ! ~ * ' ( ) stay
// and every other UTF-8 byte becomes %XY (upper-case hex).
std::string password_header_value(std::string_view password);

}  // namespace web_remote
