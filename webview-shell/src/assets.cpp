/*
 * Serves embedded assets by URL path and holds the URL and MIME helpers this needs. Names and
 * bytes enter an AssetTable through add, which fixes the content type at that moment. serve_asset
 * decodes a request path, strips its prefix and looks the rest up in the table, so it answers from
 * memory and touches no file. Its path should already be free of query and fragment, which
 * uri_path cuts off.
 */
#include "webview_shell/assets.hpp"

#include <algorithm>

#include "core/utf8.hpp"

namespace webview_shell {

// Names compare without regard to ASCII case, independent of the locale, and the first match wins.
// The result is a view into the stored header, so it must not outlive the request.
std::optional<std::string_view> HttpRequest::header(std::string_view name) const {
    auto lower_equal = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
                   return low(x) == low(y);
               });
    };
    for (const auto& [n, v] : headers)
        if (lower_equal(n, name)) return std::string_view(v);
    return std::nullopt;
}

std::string uri_path(std::string_view uri) {
    std::string_view rest = uri;
    bool has_scheme = false;
    if (auto colon = rest.find("://"); colon != std::string_view::npos && rest.find_first_of("/?#") > colon) {
        has_scheme = true;
        rest.remove_prefix(colon + 3);
        auto slash = rest.find_first_of("/?#");
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty() && has_scheme) return "/";
    return std::string(rest);
}

std::string percent_decode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is copied as it stands, so "100%" and "%zz"
        // survive. Decoding makes a single pass: "%2541" gives "%41", not "A".
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Trailing separators are dropped first, so "a/b.txt/" gives "txt". "a.tar.gz" gives "gz", and
// "name." gives an empty extension rather than none.
std::optional<std::string> path_extension(std::string_view path) {
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
    auto cut = path.find_last_of("/\\");
    std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
    if (last.empty() || last == "..") return std::nullopt;
    auto dot = last.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".profile" has none.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    std::string_view ext = last.substr(dot + 1);
    if (!core::is_valid_utf8(ext)) return std::nullopt;
    return std::string(ext);
}

std::string_view mime_for_extension(std::optional<std::string_view> extension) {
    static constexpr std::pair<std::string_view, std::string_view> table[] = {
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"svg", "image/svg+xml; charset=utf-8"},
        {"json", "application/json; charset=utf-8"},
        {"html", "text/html; charset=utf-8"},
        {"jsonld", "application/ld+json"},
        {"bin", "application/octet-stream"},
        {"csv", "text/csv"},
        {"ico", "image/vnd.microsoft.icon"},
        {"rtf", "application/rtf"},
        {"mp4", "video/mp4"},
        // What the page's own assets and the desk's dropped files use.
        {"png", "image/png"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"wasm", "application/wasm"},
        {"wav", "audio/wav"},
        {"mp3", "audio/mpeg"},
        {"ogg", "audio/ogg"},
        {"flac", "audio/flac"},
        {"aif", "audio/aiff"},
        {"aiff", "audio/aiff"},
        {"m4a", "audio/mp4"},
        {"wma", "audio/x-ms-wma"},
    };
    // The match is exact and case-sensitive, so "PNG" falls through to the octet-stream default,
    // as a missing extension does.
    if (extension) {
        for (const auto& [ext, type] : table)
            if (ext == *extension) return type;
    }
    return "application/octet-stream";
}

// The type is worked out before served_name is moved into the map. Adding a name again replaces
// its earlier entry.
void AssetTable::add(std::string served_name, std::string_view bytes) {
    std::string type(content_type_of_path(served_name));
    // Served files of the scheme name SVG without a character set.
    if (path_extension(served_name) == std::optional<std::string>("svg")) type = "image/svg+xml";
    assets_.insert_or_assign(std::move(served_name), EmbeddedAsset{bytes, std::move(type)});
}

const EmbeddedAsset* AssetTable::find(std::string_view served_name) const {
    auto it = assets_.find(served_name);
    return it == assets_.end() ? nullptr : &it->second;
}

// Built on the first call; every caller gets the same table.
AssetTable& embedded_assets() {
    static AssetTable table;
    return table;
}

HttpResponse serve_asset(std::string_view path, const AssetTable& table) {
    // Decoding comes before the prefix test and the lookup, so "/assets/a%20b.png" finds the asset
    // added as "a b.png".
    std::string decoded = percent_decode(path);
    constexpr std::string_view prefix = "/assets/";
    if (decoded.starts_with(prefix)) {
        if (const EmbeddedAsset* asset = table.find(std::string_view(decoded).substr(prefix.size())))
            return {200, {{"Content-Type", asset->content_type}, {"Access-Control-Allow-Origin", "*"}},
                    std::string(asset->bytes)};
    }
    return {404, {}, "Not Found"};
}

}  // namespace webview_shell
