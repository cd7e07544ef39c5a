#pragma once
// The files under shared-ui/assets (style sheets, the font, the icons), embedded in the program at
// build time. Each is served byte for byte as "/assets/{stem}-vqh{hash}.{ext}", the hash being
// the first 16 hex digits of the file's SHA-256, so a changed file never meets a stale cached copy
// (the remote server lets browsers keep names with the "-vqh" marker for a year).
// The table is plain data: the desk registers it with its page protocol at start, the remote
// server serves it to browsers.
#include <span>
#include <string>
#include <string_view>

namespace shared_ui {

struct Asset {
    std::string_view source;       // path below shared-ui/assets: "button.css", "icons/minus.svg"
    std::string_view served_name;  // "minus-vqh0123456789abcdef.svg"
    std::string_view bytes;
};

// Every embedded asset, sorted by source path.
std::span<const Asset> embedded_asset_list();

// The asset of a source path below shared-ui/assets. A path that is not embedded is a programming
// error: it ends the program with the path in the message (every control's tests render it, so a
// misspelt icon cannot reach a user).
const Asset& asset(std::string_view source);

// "/assets/" followed by the served name, for src, href and url() values.
std::string served_path(const Asset& asset);

}  // namespace shared_ui
