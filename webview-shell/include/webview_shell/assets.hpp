#pragma once
// Content types and the page's assets. Assets are served only from a table embedded in the
// program ("/assets/<served name>"); nothing on the scheme ever reaches the file system, so no
// markup or script in a page can read local files through it. UI thread only.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "webview_shell/http.hpp"

namespace webview_shell {

// The text after the last "." of the last path component ("/" and "\" separate components);
// none for no dot, a leading dot only, or "..". "a.tar.gz" gives "gz", "name." the empty text.
std::optional<std::string> path_extension(std::string_view path);

// Content type of an extension, compared exactly (letter case included). No extension and
// unlisted extensions give "application/octet-stream": a file of unknown type is never labelled
// HTML in the page's origin.
std::string_view mime_for_extension(std::optional<std::string_view> extension);
inline std::string_view content_type_of_path(std::string_view path) {
    auto ext = path_extension(path);
    return mime_for_extension(ext ? std::optional<std::string_view>(*ext) : std::nullopt);
}

struct EmbeddedAsset {
    std::string_view bytes;
    std::string content_type;
};

// Served name -> bytes. The shared UI registers its style sheets, icons and font here at start;
// tests register fixtures. The bytes must outlive the table (they are static data).
class AssetTable {
public:
    void add(std::string served_name, std::string_view bytes);
    const EmbeddedAsset* find(std::string_view served_name) const;

private:
    std::map<std::string, EmbeddedAsset, std::less<>> assets_;
};

// The process's table.
AssetTable& embedded_assets();

// The asset route: "/assets/<name>" (percent-decoded) from `table`, else 404 "Not Found".
HttpResponse serve_asset(std::string_view path, const AssetTable& table = embedded_assets());

}  // namespace webview_shell
