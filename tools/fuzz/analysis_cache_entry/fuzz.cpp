// Analysis cache entries are outside input: another build, another process or a disk fault may
// have written the folder's files. Whatever a file holds, reading must either refuse it or give
// a record that encodes again and decodes to the same record (compared through its text, so that
// a NaN loudness compares equal to itself).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "engine/analytics/cache_entry.hpp"

namespace {
using namespace tolvane::engine::analytics::cache;

void check(bool condition) {
    if (!condition) std::abort();
}

void path_round_trip(const PathHeader& header) {
    const auto text = format_path_header(header);
    check(text.has_value());
    const auto bytes = encode_cache_entry(*text, {});
    check(bytes.has_value());
    const auto decoded = decode_cache_entry(*bytes);
    check(decoded.has_value());
    const auto again = parse_path_header(decoded->header_text);
    check(again.has_value() && *again == header);
}

void content_round_trip(const ContentHeader& header, std::span<const std::byte> payload) {
    const auto peaks = decode_peaks(payload, header.peaks);
    if (!peaks) return;  // the lookup refuses it
    const auto text = format_content_header(header);
    check(text.has_value());
    const auto bytes = encode_cache_entry(*text, encode_peaks(*peaks));
    check(bytes.has_value());
    const auto decoded = decode_cache_entry(*bytes);
    check(decoded.has_value());
    const auto again = parse_content_header(decoded->header_text);
    check(again.has_value() && format_content_header(*again) == text);
    const auto peaks_again = decode_peaks(decoded->payload, again->peaks);
    check(peaks_again.has_value() && encode_peaks(*peaks_again) == encode_peaks(*peaks));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    if (const auto decoded = decode_cache_entry(bytes)) {
        if (const auto path = parse_path_header(decoded->header_text)) path_round_trip(*path);
        if (const auto content = parse_content_header(decoded->header_text)) content_round_trip(*content, decoded->payload);
        return 0;
    }
    // The fuzzer rarely forges a CRC: also take the input as a header text, so that the notation
    // reader behind the envelope is explored too.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto path = parse_path_header(text)) path_round_trip(*path);
    if (const auto content = parse_content_header(text); content && content->peaks <= 4096) {
        const std::vector<std::byte> zeros(content->peaks * 4);
        content_round_trip(*content, zeros);
    }
    return 0;
}
