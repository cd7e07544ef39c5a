#pragma once
// Percent-encoding of a text as a URI component, the form the desk decodes in its header values
// (the password, "x-file-name", "x-file-dir"): letters, digits and - _ . ! ~ * ' ( ) stay, every
// other byte becomes %XY with upper-case hex, so '/' and '%' are encoded too.
#include <string>
#include <string_view>

namespace web_remote {

std::string encode_uri_component(std::string_view text);

}  // namespace web_remote
