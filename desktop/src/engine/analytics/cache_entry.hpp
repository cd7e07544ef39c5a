#pragma once
// The bytes of an analysis cache entry: "TVAC", format version 5, the header text's length (all
// little-endian u32), the header text (compact object notation, UTF-8), a payload, and a CRC-32
// of everything before it. A path entry's header is a `PathHeader` and it has no payload; a
// content entry's header is a `ContentHeader` followed by its peak values as little-endian f32.
//
// Writing is exact; reading is lenient about layout (record names, blanks, comments, field order,
// unknown fields) and strict about values. Everything read is outside input: any fault makes the
// entry "unreadable" (none), never an error for the user. Pure functions; any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tracks/audio_track.hpp"
#include "engine/tracks/file_sums.hpp"

namespace tolvane::engine::analytics::cache {

inline constexpr std::string_view cache_magic = "TVAC";
inline constexpr std::uint32_t cache_format_version = 5;

struct PathHeader {
    std::string path;
    Fingerprint fingerprint;
    Sums sums;
    friend bool operator==(const PathHeader&, const PathHeader&) = default;
};

struct ContentHeader {
    std::uint64_t hash = 0;
    std::uint64_t size = 0;
    std::uint32_t checksum = 0;
    SourceInfo source_info;
    float max = 0.0f;
    std::uint64_t block_size = 0;
    std::uint32_t sample_rate = 0;
    std::uint64_t peaks = 0;  // number of f32 values in the payload
    friend bool operator==(const ContentHeader&, const ContentHeader&) = default;
};

// None when a text is not UTF-8 (a Linux path can be any bytes): such a header is never written.
std::optional<std::string> format_path_header(const PathHeader& header);
std::optional<std::string> format_content_header(const ContentHeader& header);

// None when the header text is 2^32 bytes or longer.
std::optional<std::vector<std::byte>> encode_cache_entry(std::string_view header_text, std::span<const std::byte> payload);

struct DecodedEntry {
    std::string_view header_text;
    std::span<const std::byte> payload;
};
// Checks length, CRC, magic, version and the header length; views into `bytes`.
std::optional<DecodedEntry> decode_cache_entry(std::span<const std::byte> bytes);

std::optional<PathHeader> parse_path_header(std::string_view text);
std::optional<ContentHeader> parse_content_header(std::string_view text);

// Whether a content entry's values can describe a file of `header.size` bytes: channels and rate
// in the reader's ranges, the waveform's rate the file's, some but no more than a day of audio, one peak
// per block of frames, and for PCM no more frames than the bytes hold. An entry that passes its
// checksum can still hold values no analysis gives (another build, a forged file); those would
// make a cue hours long or silent, so such an entry counts as absent and the file is analysed again.
bool content_fits_file(const ContentHeader& header) noexcept;

// The payload of a content entry and back; none when the length is not exactly 4 × `count`.
std::vector<std::byte> encode_peaks(std::span<const float> peaks);
std::optional<std::vector<float>> decode_peaks(std::span<const std::byte> payload, std::uint64_t count);

}  // namespace tolvane::engine::analytics::cache
