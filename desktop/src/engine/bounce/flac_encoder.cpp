#include "engine/bounce/flac_encoder.hpp"

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include <fmt/format.h>

namespace tolvane::engine::bounce {
namespace {

// The stream as libFLAC writes it: appended frame after frame, and STREAMINFO rewritten in place
// at the end (the seek callbacks), when the MD5 signature and the frame count are known.
struct MemoryStream {
    std::vector<std::byte> bytes;
    std::size_t position = 0;
    bool out_of_memory = false;
};

FLAC__StreamEncoderWriteStatus write_to_memory(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                               uint32_t, uint32_t, void* client) {
    auto& stream = *static_cast<MemoryStream*>(client);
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

}  // namespace

core::expected<std::vector<std::byte>, std::string> encode_bounce_flac(std::span<const std::int32_t> samples,
                                                                       std::uint32_t channels, std::uint32_t sample_rate,
                                                                       const std::atomic<bool>& cancel) {
    Encoder encoder(FLAC__stream_encoder_new());
    if (!encoder) return core::unexpected(std::string("FLAC encoder: out of memory"));
    configure(encoder.get(), channels, sample_rate);
    MemoryStream stream;
    const FLAC__StreamEncoderInitStatus init = FLAC__stream_encoder_init_stream(
        encoder.get(), write_to_memory, seek_in_memory, tell_in_memory, nullptr, &stream);
    if (init != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        if (init == FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR) return core::unexpected(encoder_text(encoder.get()));
        return core::unexpected(fmt::format("FLAC encoder: {}", FLAC__StreamEncoderInitStatusString[init]));
    }

    // The source hands out slices of the render itself, one block per read; the cancel flag is
    // read before each, the last (empty) read included.
    const std::size_t frames = samples.size() / channels;
    for (std::size_t at = 0, n = 0;; at += n) {
        if (cancel.load(std::memory_order_relaxed)) return core::unexpected(std::string("cancelled"));
        n = std::min<std::size_t>(flac_block_frames, frames - at);
        if (n == 0) break;
        const std::span<const std::int32_t> block = samples.subspan(at * channels, n * channels);
        const auto [low, high] = std::minmax_element(block.begin(), block.end());
        if (*low < -max_24_bit_sample || *high > max_24_bit_sample) {
            const std::int32_t bad = *low < -max_24_bit_sample ? *low : *high;
            return core::unexpected(fmt::format("FLAC encoder: sample {} is outside the 24-bit range", bad));
        }
        if (!FLAC__stream_encoder_process_interleaved(encoder.get(), block.data(), static_cast<uint32_t>(n))) {
            if (stream.out_of_memory) return core::unexpected(std::string("FLAC encoder: out of memory"));
            return core::unexpected(encoder_text(encoder.get()));
        }
    }
    if (!FLAC__stream_encoder_finish(encoder.get())) {
        if (stream.out_of_memory) return core::unexpected(std::string("FLAC encoder: out of memory"));
        return core::unexpected(encoder_text(encoder.get()));
    }
    if (auto kept = keep_only_streaminfo(stream.bytes); !kept) return core::unexpected(kept.error());
    return std::move(stream.bytes);
}

}  // namespace tolvane::engine::bounce
