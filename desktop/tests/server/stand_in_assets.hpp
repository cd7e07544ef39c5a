#pragma once
// A small file set in the web remote's form (start page, a script, a style
// sheet, an icon and a font under hashed names, one sheet without the marker),
// for the catch-all's route tests.
#include <array>
#include <string_view>

#include "server/web_assets.hpp"

namespace tolvane::server::testing {

inline constexpr std::string_view stand_in_index = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="UTF-8">
<title>Tolvane</title>
<link rel="modulepreload" as="script" crossorigin href="/./assets/remote-vqh5e1f2a.js">
</head>
<body>
<div id="loading">Loading…</div>
<div id="main"></div>
<script type="module" async src="/./assets/remote-vqh5e1f2a.js"></script>
</body>
</html>
)";

inline constexpr std::array<AssetFile, 6> stand_in_files{{
    {"index.html", stand_in_index},
    {"assets/remote-vqh5e1f2a.js", "export default function start() {}\n"},
    {"assets/main-vqh0c4d9e.css", "body { margin: 0; font-family: sans-serif; }\n"},
    {"assets/play-vqh7a21b3.svg",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\"><path "
     "d=\"M4 2l10 6-10 6z\"/></svg>\n"},
    {"assets/InterVariable-vqh3b8e60.woff2", std::string_view("wOF2\0\0\0\0", 8)},
    {"assets/plain.css", "p { margin: 0; }\n"},
}};

inline void install_stand_in_assets() { set_asset_files(stand_in_files); }

}  // namespace tolvane::server::testing
