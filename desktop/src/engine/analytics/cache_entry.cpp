/*
 * Turns cache entries into bytes and back in two layers. For writing, a format function gives the
 * header text, `encode_peaks` the payload of a content entry, and `encode_cache_entry` wraps both
 * in the envelope. Reading goes the other way: `decode_cache_entry` checks the envelope and hands
 * out views, a parse function reads the text, and `content_fits_file` and `decode_peaks` hold the
 * parsed values against each other and the payload. No state is kept between calls, and a fault
 * comes back as none or false.
 */
#include "engine/analytics/cache_entry.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/analytics/analysis.hpp"
#include "engine/notation/notation_reader.hpp"
#include "engine/playback/audio_reader.hpp"
#include "engine/notation/notation_writer.hpp"

namespace tolvane::engine::analytics::cache {

namespace {

using notation::NotationReader;
using notation::NotationWriter;

// Four bytes each for magic, version, text length and CRC: 12 before the text, 4 after the
// payload. The offsets 4, 8 and 12 in `decode_cache_entry` rest on this layout.
constexpr std::size_t envelope_bytes = 16;

void put_u32(std::vector<std::byte>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xff));
}

// Starts from the highest byte, so each shift by 8 makes room for the next lower one. It checks no
// bounds: the caller must have made sure that four bytes are there from `at`.
std::uint32_t get_u32(std::span<const std::byte> bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | std::to_integer<std::uint32_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Each name must match a key in `read_source_info`. A name changed on one side only is skipped
// there as unknown and then counts as missing, which makes the entry unreadable; for
// `true_peak_dbtp`, `bpm` and `key` it would pass unnoticed and the value would be lost.
void write_source_info(NotationWriter& w, const SourceInfo& info) {
    w.begin_record("source_info");
    w.field_f64("loudness_lufs", info.loudness);
    w.field_optional_f64("true_peak_dbtp", info.truepeakdb);
    w.field_string("extension", info.extension);
    w.field_u32("channels", info.channels);
    w.field_u32("sample_rate_hz", info.samplerate);
    w.field_u32("bit_depth", info.bitdepth);
    w.field_string("codec", info.codec);
    w.field_u64("file_size_bytes", info.filesize);
    w.field_u64("frames", info.frames);
    w.field_duration("sound_start", info.soundstart);
    w.field_duration("sound_end", info.soundend);
    w.field_optional_f64("bpm", info.bpm);
    w.field_optional_string("key", info.key);
    w.end_record();
}

std::optional<std::string> finish(NotationWriter&& writer) {
    auto text = std::move(writer).result();
    if (!text) return std::nullopt;
    return std::move(*text);
}

// Fields seen so far in one record: a repeated one makes the text unreadable.
class Seen {
public:
    explicit Seen(NotationReader& reader) : reader_(reader) {}
    // Marks the field before its value is read, so the callbacks call this first. Field numbers
    // are bit positions and must stay below 32; a nested record has its own `Seen` and counts from
    // 0 again.
    bool first(int field) {
        const auto bit = std::uint32_t{1} << field;
        if (mask_ & bit) return reader_.fail("repeated field");
        mask_ |= bit;
        return true;
    }
    bool has(int field) const { return (mask_ >> field) & 1u; }
    // True when every field below `count` except those in `optional` was given.
    bool complete(int count, std::uint32_t optional = 0) const {
        // For four fields `all` is 0b1111. A mask of 0b1011 lacks field 2 and gives false, unless
        // bit 2 is set in `optional`. `count` must stay below 32 for the shift to be defined.
        const std::uint32_t all = (std::uint32_t{1} << count) - 1;
        return ((mask_ | optional) & all) == all;
    }

private:
    NotationReader& reader_;
    std::uint32_t mask_ = 0;
};

// Fills `out` field by field, so after a failure it may hold a mix of read values and defaults;
// `parse_path_header` then drops the whole header.
bool read_fingerprint(NotationReader& r, Fingerprint& out) {
    Seen seen(r);
    const bool read = r.read_record("Fingerprint", [&](std::string_view key) {
        if (key == "size") return seen.first(0) && r.read_u64(out.size);
        if (key == "mtime_ns") return seen.first(1) && r.read_u64(out.mtime_ns);
        if (key == "ctime") return seen.first(2) && r.read_i64_pair(out.ctime_secs, out.ctime_nanos);
        if (key == "inode") return seen.first(3) && r.read_u64(out.inode);
        return r.skip_value();
    });
    return read && (seen.complete(4) || r.fail("missing field"));
}

bool read_sums(NotationReader& r, Sums& out) {
    Seen seen(r);
    const bool read = r.read_record("Sums", [&](std::string_view key) {
        if (key == "checksum") return seen.first(0) && r.read_u32(out.checksum);
        if (key == "hash") return seen.first(1) && r.read_u64(out.hash);
        return r.skip_value();
    });
    return read && (seen.complete(2) || r.fail("missing field"));
}

bool read_source_info(NotationReader& r, SourceInfo& out) {
    Seen seen(r);
    const bool read = r.read_record("AudioSourceInfo", [&](std::string_view key) {
        if (key == "loudness_lufs") return seen.first(0) && r.read_f64(out.loudness);
        if (key == "true_peak_dbtp") return seen.first(1) && r.read_optional_f64(out.truepeakdb);
        if (key == "extension") return seen.first(2) && r.read_string(out.extension);
        if (key == "channels") return seen.first(3) && r.read_u32(out.channels);
        if (key == "sample_rate_hz") return seen.first(4) && r.read_u32(out.samplerate);
        if (key == "bit_depth") return seen.first(5) && r.read_u32(out.bitdepth);
        if (key == "codec") return seen.first(6) && r.read_string(out.codec);
        if (key == "file_size_bytes") return seen.first(7) && r.read_u64(out.filesize);
        if (key == "frames") return seen.first(8) && r.read_u64(out.frames);
        if (key == "sound_start") return seen.first(9) && r.read_duration(out.soundstart);
        if (key == "sound_end") return seen.first(10) && r.read_duration(out.soundend);
        if (key == "bpm") return seen.first(11) && r.read_optional_f64(out.bpm);
        if (key == "key") return seen.first(12) && r.read_optional_string(out.key);
        return r.skip_value();
    });
    // Bits 1, 11 and 12 are `true_peak_dbtp`, `bpm` and `key`. They must follow the numbers given
    // to `seen.first` above.
    constexpr std::uint32_t optional = (1u << 1) | (1u << 11) | (1u << 12);
    return read && (seen.complete(13, optional) || r.fail("missing field"));
}

}  // namespace

std::optional<std::string> format_path_header(const PathHeader& header) {
    NotationWriter w(notation::Form::Compact);
    w.begin_record();
    w.field_string("path", header.path);
    w.begin_record("fingerprint");
    w.field_u64("size", header.fingerprint.size);
    w.field_u64("mtime_ns", header.fingerprint.mtime_ns);
    w.field_i64_pair("ctime", header.fingerprint.ctime_secs, header.fingerprint.ctime_nanos);
    w.field_u64("inode", header.fingerprint.inode);
    w.end_record();
    w.begin_record("sums");
    w.field_u32("checksum", header.sums.checksum);
    w.field_u64("hash", header.sums.hash);
    w.end_record();
    w.end_record();
    return finish(std::move(w));
}

std::optional<std::string> format_content_header(const ContentHeader& header) {
    NotationWriter w(notation::Form::Compact);
    w.begin_record();
    w.field_u64("hash", header.hash);
    w.field_u64("size", header.size);
    w.field_u32("checksum", header.checksum);
    write_source_info(w, header.source_info);
    w.field_f32("max", header.max);
    w.field_u64("block_size", header.block_size);
    // The rate is also in `source_info`; `content_fits_file` refuses an entry in which the two
    // differ.
    w.field_u32("sample_rate", header.sample_rate);
    w.field_u64("peaks", header.peaks);
    w.end_record();
    return finish(std::move(w));
}

std::optional<std::vector<std::byte>> encode_cache_entry(std::string_view header_text, std::span<const std::byte> payload) {
    if (header_text.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    std::vector<std::byte> out;
    out.reserve(envelope_bytes + header_text.size() + payload.size());
    for (const char c : cache_magic) out.push_back(static_cast<std::byte>(c));
    put_u32(out, cache_format_version);
    put_u32(out, static_cast<std::uint32_t>(header_text.size()));
    const auto* text = reinterpret_cast<const std::byte*>(header_text.data());
    out.insert(out.end(), text, text + header_text.size());
    out.insert(out.end(), payload.begin(), payload.end());
    // `out` does not hold the CRC yet when it is summed. Nothing may be appended afterwards, as
    // the decoder takes the last four bytes for the CRC.
    put_u32(out, crc32_update(0, out));
    return out;
}

std::optional<DecodedEntry> decode_cache_entry(std::span<const std::byte> bytes) {
    const std::size_t length = bytes.size();
    // Must come first: with fewer than 16 bytes the subtractions below would wrap round and the
    // fixed offsets would read past the end.
    if (length < envelope_bytes) return std::nullopt;
    if (crc32_update(0, bytes.first(length - 4)) != get_u32(bytes, length - 4)) return std::nullopt;
    if (std::memcmp(bytes.data(), cache_magic.data(), 4) != 0) return std::nullopt;
    if (get_u32(bytes, 4) != cache_format_version) return std::nullopt;
    const std::size_t text_length = get_u32(bytes, 8);
    // Compared by subtraction, so a huge stored length cannot overflow a sum. In an entry of 124
    // bytes with 100 bytes of text, the text is bytes 12 to 111, the payload the 8 bytes from 112,
    // and the CRC starts at 120.
    if (text_length > length - envelope_bytes) return std::nullopt;
    const auto text = bytes.subspan(12, text_length);
    return DecodedEntry{{reinterpret_cast<const char*>(text.data()), text.size()},
                        bytes.subspan(12 + text_length, length - envelope_bytes - text_length)};
}

std::optional<PathHeader> parse_path_header(std::string_view text) {
    NotationReader r(text);
    PathHeader header;
    Seen seen(r);
    const bool read = r.read_record("PathHeader", [&](std::string_view key) {
        if (key == "path") return seen.first(0) && r.read_string(header.path);
        if (key == "fingerprint") return seen.first(1) && read_fingerprint(r, header.fingerprint);
        if (key == "sums") return seen.first(2) && read_sums(r, header.sums);
        return r.skip_value();
    });
    if (!read || !seen.complete(3) || !r.finish()) return std::nullopt;
    return header;
}

std::optional<ContentHeader> parse_content_header(std::string_view text) {
    NotationReader r(text);
    ContentHeader header;
    Seen seen(r);
    const bool read = r.read_record("ContentHeader", [&](std::string_view key) {
        if (key == "hash") return seen.first(0) && r.read_u64(header.hash);
        if (key == "size") return seen.first(1) && r.read_u64(header.size);
        if (key == "checksum") return seen.first(2) && r.read_u32(header.checksum);
        if (key == "source_info") return seen.first(3) && read_source_info(r, header.source_info);
        if (key == "max") return seen.first(4) && r.read_f32(header.max);
        if (key == "block_size") return seen.first(5) && r.read_u64(header.block_size);
        if (key == "sample_rate") return seen.first(6) && r.read_u32(header.sample_rate);
        if (key == "peaks") return seen.first(7) && r.read_u64(header.peaks);
        return r.skip_value();
    });
    if (!read || !seen.complete(8) || !r.finish()) return std::nullopt;
    return header;
}

bool content_fits_file(const ContentHeader& header) noexcept {
    const SourceInfo& info = header.source_info;
    // The range checks come before the arithmetic: they bound the factors of the products below,
    // and a `block_size` of zero would be a division by zero.
    if (info.channels == 0 || info.channels > playback::max_audio_channels) return false;
    if (info.samplerate < playback::min_audio_sample_rate || info.samplerate > playback::max_audio_sample_rate) return false;
    if (header.sample_rate != info.samplerate || info.bitdepth > 64) return false;
    if (header.block_size == 0 || !std::isfinite(header.max) || header.max < 0.0f) return false;
    // The reader refuses a stream without samples, so no analysis stores zero frames.
    if (info.frames == 0 || info.frames > max_analysis_seconds * info.samplerate) return false;
    // Rounded up without adding first, which could overflow for a huge `block_size`. 1000 frames
    // in blocks of 256 give 3 full blocks and a partial one, so 4 peaks.
    const std::uint64_t blocks = info.frames / header.block_size + (info.frames % header.block_size != 0);
    if (header.peaks != blocks) return false;
    if (info.codec == "PCM") {
        // At least a byte per sample; the product cannot overflow within a day at 768 kHz × 256.
        const std::uint64_t sample_bytes = std::max<std::uint32_t>(info.bitdepth, 8) / 8;
        // A lower bound, as bytes per sample are rounded down: 1000 stereo frames at 16 bits need
        // 4000 bytes, while depths of 12 and 0 both count as one byte. A file larger than its
        // samples passes; only one too small is refused.
        if (info.frames * info.channels * sample_bytes > header.size) return false;
    }
    return true;
}

std::vector<std::byte> encode_peaks(std::span<const float> peaks) {
    std::vector<std::byte> out;
    out.reserve(peaks.size() * 4);
    // Stores the bit pattern, not a converted number, so `decode_peaks` gives back the same bits.
    for (const float value : peaks) put_u32(out, std::bit_cast<std::uint32_t>(value));
    return out;
}

std::optional<std::vector<float>> decode_peaks(std::span<const std::byte> payload, std::uint64_t count) {
    // The bound comes first because `count * 4` wraps: a count of 2^62 would give 0 and match an
    // empty payload, and the vector would then be asked for 2^62 values.
    if (count >= (std::uint64_t{1} << 62) || payload.size() != count * 4) return std::nullopt;
    std::vector<float> peaks(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < peaks.size(); ++i) peaks[i] = std::bit_cast<float>(get_u32(payload, 4 * i));
    return peaks;
}

}  // namespace tolvane::engine::analytics::cache
