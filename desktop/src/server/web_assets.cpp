#include "server/web_assets.hpp"

#include <zlib.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tolvane::server {

namespace {

constexpr std::string_view index_html = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="UTF-8">
<title>Tolvane</title>
<meta name="viewport" content="width=device-width, viewport-fit=cover, user-scalable=no, initial-scale=1.0, maximum-scale=1">
<meta name="apple-mobile-web-app-capable" content="yes">
<meta name="apple-mobile-web-app-status-bar-style" content="black">
<meta name="apple-mobile-web-app-title" content="Tolvane">
<link rel="manifest" href="/manifest.json">
<link rel="icon" type="image/png" href="/icon.png?v=4">
<link rel="apple-touch-icon" type="image/png" href="/icon.png?v=4">
<link rel="modulepreload" as="script" crossorigin href="/./assets/remote-vqh5e1f2a.js">
</head>
<body>
<div id="loading">Loading…</div>
<div id="main"></div>
<script type="module" async src="/./assets/remote-vqh5e1f2a.js"></script>
</body>
</html>
)";

// Stand-ins until the web remote's own build supplies its files.
constexpr std::array<AssetFile, 6> builtin_files{{
    {"index.html", index_html},
    {"assets/remote-vqh5e1f2a.js", "export default function start() {}\n"},
    {"assets/main-vqh0c4d9e.css", "body { margin: 0; font-family: sans-serif; }\n"},
    {"assets/play-vqh7a21b3.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\"><path d=\"M4 2l10 6-10 6z\"/></svg>\n"},
    {"assets/InterVariable-vqh3b8e60.woff2", std::string_view("wOF2\0\0\0\0", 8)},
    {"assets/plain.css", "p { margin: 0; }\n"},
}};

std::atomic<const AssetFile*> files_data{builtin_files.data()};
std::atomic<std::size_t> files_size{builtin_files.size()};

// Splits at '/' and '\' and drops empty pieces, as a file-system path compares.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

const AssetFile* find_file(std::string_view rest) {
    const auto wanted = components(rest);
    for (const auto& file : asset_files())
        if (components(file.path) == wanted) return &file;
    return nullptr;
}

constexpr std::string_view manifest = R"({
    "name": "Tolvane",
    "short_name": "Tolvane",
    "display": "fullscreen",
    "start_url": "/",
    "icons": [
        {
            "src": "/icon.png?v=4",
            "sizes": "1024x1024",
            "type": "image/png"
        }
    ]
})";

void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void put_chunk(std::string& out, std::string_view type, std::string_view data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type);
    body += data;
    out += body;
    put_u32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                  static_cast<uInt>(body.size()))));
}

std::string build_icon() {
    constexpr int size = 1024;
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<std::size_t>(size) * (size * 4 + 1));
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < size; ++x) {
            const double dx = x - size / 2.0 + 0.5;
            const double dy = y - size / 2.0 + 0.5;
            const bool ring = std::hypot(dx, dy) < size * 0.36;
            // A dark tile with a light disc and a play triangle inside it.
            const bool play = dx > -120 && dx < 160 && std::abs(dy) < (160 - dx) * 0.55;
            unsigned char v = ring ? (play ? 0x16 : 0xF2) : 0x16;
            raw.insert(raw.end(), {v, v, v, 0xFF});
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9);
    packed.resize(packed_size);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put_u32(header, size);
    put_u32(header, size);
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    return png;
}

}  // namespace

void set_asset_files(std::span<const AssetFile> files) {
    files_size.store(files.size());
    files_data.store(files.data());
}

std::span<const AssetFile> asset_files() { return {files_data.load(), files_size.load()}; }

std::string_view content_type_for(std::string_view path) {
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    const auto ext = path.substr(dot + 1);
    if (ext == "js" || ext == "mjs") return "application/javascript";
    if (ext == "css") return "text/css";
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "ico") return "image/x-icon";
    if (ext == "txt") return "text/plain";
    if (ext == "html") return "text/html; charset=utf-8";
    if (ext == "wasm") return "application/wasm";
    if (ext == "json") return "application/json";
    return "application/octet-stream";
}

AssetAnswer serve_asset(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    const std::string_view rest = path.empty() ? std::string_view("index.html") : path;
    if (const auto* file = find_file(rest)) {
        const bool hashed = rest.size() >= 7 && rest.starts_with("assets/") && rest.find("-vqh") != std::string_view::npos;
        return {200, content_type_for(rest), hashed ? "public, max-age=31536000, immutable" : "no-cache", file->bytes};
    }
    if (rest == "api" || rest.starts_with("api/")) return {};
    const auto last_slash = rest.rfind('/');
    const auto last = last_slash == std::string_view::npos ? rest : rest.substr(last_slash + 1);
    if (last.find('.') != std::string_view::npos) return {};
    if (const auto* start = find_file("index.html")) return {200, "text/html; charset=utf-8", {}, start->bytes};
    return {};
}

std::string_view manifest_text() { return manifest; }

std::string_view icon_png() {
    static const std::string icon = build_icon();
    return icon;
}

}  // namespace tolvane::server
