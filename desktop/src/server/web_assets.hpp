#pragma once
// The web remote's files as the server hands them out: the embedded file set (looked up by
// relative path), the catch-all rules (content type by extension, a year of caching for hashed
// "-vqh" assets, the start page for the app's own pages, 404 otherwise), the manifest and the
// home-screen icon. Immutable after start; any thread.
//
// The built-in set is a small stand-in (start page, a script, a style sheet, an icon and a font
// under hashed names); the real web remote build plugs its table in through `set_asset_files`.
#include <span>
#include <string>
#include <string_view>

namespace tolvane::server {

struct AssetFile {
    std::string_view path;  // relative, e.g. "assets/main-vqh1a2b.css"
    std::string_view bytes;
};

// Replaces the embedded file set (call before the first server starts). The table must outlive
// every server run.
void set_asset_files(std::span<const AssetFile> files);
std::span<const AssetFile> asset_files();

struct AssetAnswer {
    int status = 404;
    std::string_view content_type;   // empty for none
    std::string_view cache_control;  // empty for none
    std::string_view body;
};

// The catch-all's answer for a request path as it arrived (no percent-decoding).
AssetAnswer serve_asset(std::string_view path);

// The content type of a file by the text after its last '.', compared exactly.
std::string_view content_type_for(std::string_view path);

std::string_view manifest_text();
// A 1024 x 1024 8-bit RGBA PNG, built once.
std::string_view icon_png();

}  // namespace tolvane::server
