#pragma once
// gzip for the router's compression layer (zlib).
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::server {

// Whether an accept-encoding value accepts gzip (a "gzip" coding whose q is not 0).
bool accepts_gzip(std::string_view accept_encoding);
// Whether a response of this content type and size is compressed.
bool compressible(std::string_view content_type, std::size_t size);
// The gzip member of `data`; none if zlib fails.
std::optional<std::string> gzip(std::string_view data);

}  // namespace tolvane::server
