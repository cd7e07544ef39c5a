#include "engine/bounce/flac_encoder.hpp"

#include <FLAC/stream_encoder.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>

#include <fmt/format.h>

namespace tolvane::engine::bounce {
namespace {

// libFLAC always writes a VORBIS_COMMENT block with its vendor string when it is given no
// metadata: drop every block after STREAMINFO and mark STREAMINFO as the last one.
core::expected<void, std::string> keep_only_streaminfo(std::vector<std::byte>& bytes) {
    constexpr std::size_t streaminfo_end = 4 + 4 + 34;
    if (bytes.size() < streaminfo_end || std::memcmp(bytes.data(), "fLaC", 4) != 0 ||
        (std::to_integer<unsigned>(bytes[4]) & 0x7f) != 0) {
        return core::unexpected(std::string("FLAC encoder: unexpected stream header"));
    }
    std::size_t position = 4;
    for (;;) {
        if (position + 4 > bytes.size()) return core::unexpected(std::string("FLAC encoder: unexpected stream header"));
        const unsigned header = std::to_integer<unsigned>(bytes[position]);
        const std::size_t length = (std::to_integer<std::size_t>(bytes[position + 1]) << 16) |
                                   (std::to_integer<std::size_t>(bytes[position + 2]) << 8) |
                                   std::to_integer<std::size_t>(bytes[position + 3]);
        position += 4 + length;
        if ((header & 0x80) != 0) break;
    }
    if (position > bytes.size()) return core::unexpected(std::string("FLAC encoder: unexpected stream header"));
    bytes[4] |= std::byte{0x80};
    bytes.erase(bytes.begin() + streaminfo_end, bytes.begin() + static_cast<std::ptrdiff_t>(position));
    return {};
}

// Room for the whole stream, so that the buffer never moves while frames arrive: the encoder
// keeps the shortest coding of each block, and no block is coded longer than its channels stored
// verbatim (3 bytes a sample) behind a frame header, subframe headers and the CRC.
std::size_t stream_bound(std::size_t frames, std::uint32_t channels) {
    constexpr std::size_t metadata = 4096;  // "fLaC", STREAMINFO and the encoder's VORBIS_COMMENT
    constexpr std::size_t per_frame = 64;
    const std::size_t blocks = (frames + flac_block_frames - 1) / flac_block_frames;
    return metadata + blocks * per_frame + frames * channels * 3;
}

// A stream of tens of megabytes, written once from start to end: in 4 KiB pages it takes a page
// fault every 4 KiB and fills the TLB; asking for 2 MiB pages (over the whole 2 MiB-aligned
// stretch of the reservation) makes it a few hundred faults. Only advice: where transparent huge
// pages are off, nothing changes.
void prefer_huge_pages(const std::byte* data, std::size_t size) noexcept {
    constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t end = (start + size) & ~(huge_page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// The stream as libFLAC writes it: the metadata, trimmed to STREAMINFO before the first frame
// (while it is a few bytes long), then frame after frame appended; STREAMINFO is rewritten in
// place at the end (the seek callbacks), when the MD5 signature and the frame count are known.
struct MemoryStream {
    std::vector<std::byte> bytes;
    std::size_t position = 0;
    bool trimmed = false;
    bool out_of_memory = false;
    std::string header_error;

    bool trim() {
        trimmed = true;
        if (auto kept = keep_only_streaminfo(bytes); !kept) {
            header_error = kept.error();
            return false;
        }
        position = bytes.size();
        return true;
    }
};

FLAC__StreamEncoderWriteStatus write_to_memory(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                               uint32_t samples, uint32_t, void* client) {
    auto& stream = *static_cast<MemoryStream*>(client);
    if (samples > 0 && !stream.trimmed && !stream.trim()) return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    const auto* data = reinterpret_cast<const std::byte*>(buffer);
    try {
        if (stream.position == stream.bytes.size()) {
            stream.bytes.insert(stream.bytes.end(), data, data + bytes);
        } else {
            if (stream.position + bytes > stream.bytes.size()) stream.bytes.resize(stream.position + bytes);
            std::memcpy(stream.bytes.data() + stream.position, data, bytes);
        }
    } catch (const std::bad_alloc&) {
        // Never let an exception cross libFLAC's C frames.
        stream.out_of_memory = true;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    stream.position += bytes;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus seek_in_memory(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client) {
    auto& stream = *static_cast<MemoryStream*>(client);
    if (offset > stream.bytes.size()) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    stream.position = static_cast<std::size_t>(offset);
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus tell_in_memory(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client) {
    *offset = static_cast<const MemoryStream*>(client)->position;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

struct EncoderDeleter {
    void operator()(FLAC__StreamEncoder* encoder) const noexcept { FLAC__stream_encoder_delete(encoder); }
};
using Encoder = std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter>;

std::string encoder_text(const FLAC__StreamEncoder* encoder) {
    return fmt::format("FLAC encoder: {}", FLAC__stream_encoder_get_resolved_state_string(encoder));
}

void configure(FLAC__StreamEncoder* e, std::uint32_t channels, std::uint32_t sample_rate) {
    // The level's defaults first, then every setting a bounce fixes. There is no setting for the
    // largest Rice parameter: libFLAC chooses it within the format's own limit. libFLAC 1.4 has no
    // encoder threads, so it encodes on this thread.
    FLAC__stream_encoder_set_compression_level(e, 5);
    FLAC__stream_encoder_set_verify(e, false);
    FLAC__stream_encoder_set_streamable_subset(e, true);
    FLAC__stream_encoder_set_channels(e, channels);
    FLAC__stream_encoder_set_bits_per_sample(e, 24);
    FLAC__stream_encoder_set_sample_rate(e, sample_rate);
    FLAC__stream_encoder_set_blocksize(e, flac_block_frames);
    FLAC__stream_encoder_set_do_mid_side_stereo(e, channels == 2);
    FLAC__stream_encoder_set_loose_mid_side_stereo(e, false);
    FLAC__stream_encoder_set_max_lpc_order(e, 10);
    FLAC__stream_encoder_set_qlp_coeff_precision(e, 15);
    FLAC__stream_encoder_set_do_qlp_coeff_prec_search(e, false);
    FLAC__stream_encoder_set_do_exhaustive_model_search(e, false);
    FLAC__stream_encoder_set_do_escape_coding(e, false);
    // libFLAC reads the window's parameter with strtod, which follows LC_NUMERIC: "0.4" would read
    // as 0 under a locale with a decimal comma (GTK sets the user's locale). The exponent form has
    // no decimal separator.
    FLAC__stream_encoder_set_apodization(e, "tukey(4e-1)");
}

// Why libFLAC stopped: our own write callback's reason first, its state otherwise.
std::string failure_text(const FLAC__StreamEncoder* encoder, const MemoryStream& stream) {
    if (stream.out_of_memory) return "FLAC encoder: out of memory";
    if (!stream.header_error.empty()) return stream.header_error;
    return encoder_text(encoder);
}

// The block's samples within ±8388607 (one pass the compiler vectorises); else the first
// extreme that is not.
std::optional<std::int32_t> out_of_range_sample(std::span<const std::int32_t> block) {
    std::int32_t low = 0, high = 0;
    for (const std::int32_t v : block) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    if (low < -max_24_bit_sample) return low;
    if (high > max_24_bit_sample) return high;
    return std::nullopt;
}

}  // namespace

core::expected<std::vector<std::byte>, std::string> encode_bounce_flac(std::span<const std::int32_t> samples,
                                                                       std::uint32_t channels, std::uint32_t sample_rate,
                                                                       const std::atomic<bool>& cancel) {
    Encoder encoder(FLAC__stream_encoder_new());
    if (!encoder) return core::unexpected(std::string("FLAC encoder: out of memory"));
    configure(encoder.get(), channels, sample_rate);
    const std::size_t frames = channels == 0 ? 0 : samples.size() / channels;
    MemoryStream stream;
    try {
        stream.bytes.reserve(stream_bound(frames, channels));
    } catch (const std::bad_alloc&) {
        return core::unexpected(std::string("FLAC encoder: out of memory"));
    }
    prefer_huge_pages(stream.bytes.data(), stream.bytes.capacity());
    const FLAC__StreamEncoderInitStatus init = FLAC__stream_encoder_init_stream(
        encoder.get(), write_to_memory, seek_in_memory, tell_in_memory, nullptr, &stream);
    if (init != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        if (init == FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR) return core::unexpected(encoder_text(encoder.get()));
        return core::unexpected(fmt::format("FLAC encoder: {}", FLAC__StreamEncoderInitStatusString[init]));
    }

    // The source hands out slices of the render itself, one block per read; the cancel flag is
    // read before each, the last (empty) read included.
    for (std::size_t at = 0, n = 0;; at += n) {
        if (cancel.load(std::memory_order_relaxed)) return core::unexpected(std::string("cancelled"));
        n = std::min<std::size_t>(flac_block_frames, frames - at);
        if (n == 0) break;
        const std::span<const std::int32_t> block = samples.subspan(at * channels, n * channels);
        if (const auto bad = out_of_range_sample(block)) {
            return core::unexpected(fmt::format("FLAC encoder: sample {} is outside the 24-bit range", *bad));
        }
        if (!FLAC__stream_encoder_process_interleaved(encoder.get(), block.data(), static_cast<uint32_t>(n))) {
            return core::unexpected(failure_text(encoder.get(), stream));
        }
    }
    if (!FLAC__stream_encoder_finish(encoder.get())) return core::unexpected(failure_text(encoder.get(), stream));
    // A stream without frames never reached the trim in the write callback.
    if (!stream.trimmed && !stream.trim()) return core::unexpected(stream.header_error);
    return std::move(stream.bytes);
}

}  // namespace tolvane::engine::bounce
