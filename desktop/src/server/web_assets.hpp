#pragma once
// The web remote's files as the server hands them out: the embedded file set (looked up by
// relative path), the catch-all rules (content type by extension, a year of caching for hashed
// "-vqh" assets, the start page for the app's own pages, 404 otherwise), the manifest and the
// home-screen icon. Immutable after start; any thread.
//
// The file set starts empty (every catch-all request a 404): the program installs the web
// remote's files with `set_asset_files` before its server first starts, tests a set of their own.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets.hpp"

namespace tolvane::server {

struct AssetFile {
    std::string_view path;  // relative, e.g. "assets/main-vqh1a2b.css"
    std::string_view bytes;
};

// Replaces the embedded file set (call before the first server starts). The table must outlive
// every server run.
void set_asset_files(std::span<const AssetFile> files);
std::span<const AssetFile> asset_files();

// What the page program's build hands over: its script module and WebAssembly module under their
// hashed paths, and the start page's template (web-remote/page/index.html.in).
struct PageFiles {
    std::string_view index_template;
    AssetFile script;  // "assets/remote-vqh{hash}.js"
    AssetFile wasm;    // "assets/remote_bg-vqh{hash}.wasm"
};

// The web remote's whole file set: "index.html", made from the template (the shared sheets' head
// for @APP_HEAD@, the two paths for @SCRIPT_PATH@ and @WASM_PATH@), the page program's two files,
// and every shared asset as "assets/" + its served name, the name the page program's controls ask
// for. Holds the texts its table points into, so it stays where it was made.
class WebRemoteFiles {
public:
    WebRemoteFiles(const PageFiles& page, std::span<const shared_ui::Asset> shared);
    WebRemoteFiles(const WebRemoteFiles&) = delete;
    WebRemoteFiles& operator=(const WebRemoteFiles&) = delete;

    std::span<const AssetFile> files() const { return files_; }

private:
    std::string index_;
    std::vector<std::string> paths_;
    std::vector<AssetFile> files_;
};

struct AssetAnswer {
    int status = 404;
    std::string_view content_type;   // empty for none
    std::string_view cache_control;  // empty for none
    std::string_view body;
    bool immutable = false;  // named by its content: the same name always has the same bytes
};

// The catch-all's answer for a request path as it arrived (no percent-decoding).
AssetAnswer serve_asset(std::string_view path);

// The content type of a file by the text after its last '.', compared exactly.
std::string_view content_type_for(std::string_view path);

std::string_view manifest_text();
// A 1024 x 1024 8-bit RGBA PNG, built once.
std::string_view icon_png();

}  // namespace tolvane::server
