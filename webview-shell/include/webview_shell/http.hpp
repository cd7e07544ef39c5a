#pragma once
// The request and response records of the custom scheme, independent of the webview library.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace webview_shell {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string uri;
    HeaderList headers;
    std::string body;

    // The first header of that name, compared without regard to letter case.
    std::optional<std::string_view> header(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    HeaderList headers;
    std::string body;
};

// The path of a URI without query and fragment. An empty path of a URI with a scheme is "/".
std::string uri_path(std::string_view uri);

// Every "%" with two hex digits becomes that byte; everything else stays.
std::string percent_decode(std::string_view text);

}  // namespace webview_shell
