/*
 * Decides whether a response goes out gzipped and does the packing. The functions share no state:
 * a sender checks the request's header with accepts_gzip, then the response with compressible, and
 * calls gzip last, sending the body plain when that gives none.
 */
#include "server/gzip.hpp"

#include <zlib.h>

#include "server/text_rules.hpp"

namespace tolvane::server {

bool accepts_gzip(std::string_view value) {
    std::size_t start = 0;
    while (start <= value.size()) {
        auto end = value.find(',', start);
        if (end == std::string_view::npos) end = value.size();
        auto item = value.substr(start, end - start);
        auto semi = item.find(';');
        auto coding = trim_unicode_space(item.substr(0, semi));
        std::string lower(coding);
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lower == "gzip") {
            if (semi == std::string_view::npos) return true;
            auto param = trim_unicode_space(item.substr(semi + 1));
            if (!(param.starts_with("q=") || param.starts_with("Q="))) return true;
            auto q = param.substr(2);
            // Only zeros and dots mean refusal: "0" and "0.000" refuse, "0.5" and an empty q
            // accept. A refused item does not end the search through the list.
            bool zero = !q.empty();
            for (char c : q) zero = zero && (c == '0' || c == '.');
            if (!zero) return true;
        }
        start = end + 1;
    }
    return false;
}

bool compressible(std::string_view type, std::size_t size) {
    if (size < 32) return false;
    if (type.starts_with("application/grpc") || type.starts_with("text/event-stream")) return false;
    if (type.starts_with("image/") && !type.starts_with("image/svg+xml")) return false;
    return true;
}

std::optional<std::string> gzip(std::string_view data) {
    z_stream zs{};
    // 15 is the largest window; adding 16 asks zlib for a gzip wrapper instead of its own.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    // Room for the worst case, so a single deflate call with Z_FINISH can complete.
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

}  // namespace tolvane::server
