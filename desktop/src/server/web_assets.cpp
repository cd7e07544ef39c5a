/*
 * Answers requests for the web remote's page, files, manifest and icon from memory. A
 * WebRemoteFiles object fills in the page template and gathers the file table; set_asset_files
 * publishes a table, and serve_asset looks paths up in it, falling back to the start page for
 * paths that look like page addresses. Until a table is published every lookup misses. The icon is
 * drawn and packed as a PNG by the code itself.
 */
#include "server/web_assets.hpp"

#include <zlib.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app_styles/app_styles.hpp"

namespace tolvane::server {

namespace {

std::atomic<const AssetFile*> files_data{nullptr};
std::atomic<std::size_t> files_size{0};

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

// Compares piece by piece, so "assets//a.js" finds "assets/a.js". A ".." is just another name to
// match, never a step up. The result points into the published table.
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

// The length counts `data` alone, while the checksum covers the type and the data; PNG readers
// reject a chunk where either is off.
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
            // The half pixel measures from pixel centres: x runs from -511.5 to 511.5, which keeps
            // the disc symmetric.
            const double dx = x - size / 2.0 + 0.5;
            const double dy = y - size / 2.0 + 0.5;
            const bool ring = std::hypot(dx, dy) < size * 0.36;
            // A dark tile with a light disc and a play triangle inside it.
            const bool play = dx > -120 && dx < 160 && std::abs(dy) < (160 - dx) * 0.55;
            unsigned char v = ring ? (play ? 0x16 : 0xF2) : 0x16;
            raw.insert(raw.end(), {v, v, v, 0xFF});
        }
    }
    // `packed_size` goes in as the room available and comes back as the bytes written, so the
    // string is cut to it afterwards; otherwise padding would end up in IDAT.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9);
    packed.resize(packed_size);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put_u32(header, size);
    put_u32(header, size);
    // The explicit 5 is needed because the literal holds zero bytes, at which a plain conversion
    // would stop.
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    return png;
}

// Every occurrence of `marker` in `text` replaced by `value`.
void replace_all(std::string& text, std::string_view marker, std::string_view value) {
    // The search resumes after the inserted value, so a value that contains the marker cannot
    // loop.
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
}

}  // namespace

WebRemoteFiles::WebRemoteFiles(const PageFiles& page, std::span<const shared_ui::Asset> shared)
    : index_(page.index_template) {
    // The order matters: the page text is finished, and all of `paths_` built, before `files_` is
    // filled from them, so neither changes afterwards.
    replace_all(index_, "@APP_HEAD@", shared_ui::app_head_html());
    replace_all(index_, "@SCRIPT_PATH@", page.script.path);
    replace_all(index_, "@WASM_PATH@", page.wasm.path);
    paths_.reserve(shared.size());
    for (const auto& asset : shared) paths_.push_back("assets/" + std::string(asset.served_name));
    files_.reserve(3 + shared.size());
    files_.push_back({"index.html", index_});
    files_.push_back(page.script);
    files_.push_back(page.wasm);
    for (std::size_t i = 0; i < shared.size(); ++i) files_.push_back({paths_[i], shared[i].bytes});
}

// Only the pointer and the count are kept, so the caller's array must stay alive and in place
// while requests are served.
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
        // A name with this mark may be cached for a year (31536000 seconds) without asking again,
        // so changed content needs a new name. Other files are revalidated on each use.
        const bool hashed = rest.size() >= 7 && rest.starts_with("assets/") && rest.find("-vqh") != std::string_view::npos;
        return {200, content_type_for(rest), hashed ? "public, max-age=31536000, immutable" : "no-cache", file->bytes,
                hashed};
    }
    // An unknown API path must not receive the start page, which a client would take for a
    // successful reply.
    if (rest == "api" || rest.starts_with("api/")) return {};
    const auto last_slash = rest.rfind('/');
    const auto last = last_slash == std::string_view::npos ? rest : rest.substr(last_slash + 1);
    // A dot in the last piece means a file was wanted: "show/3" gets the start page, "show/3.js"
    // the default answer.
    if (last.find('.') != std::string_view::npos) return {};
    if (const auto* start = find_file("index.html")) return {200, "text/html; charset=utf-8", {}, start->bytes};
    return {};
}

std::string_view manifest_text() { return manifest; }

std::string_view icon_png() {
    // Drawn and compressed once, on the first call; the language makes concurrent first calls
    // wait. The returned view stays valid until the program exits.
    static const std::string icon = build_icon();
    return icon;
}

}  // namespace tolvane::server
