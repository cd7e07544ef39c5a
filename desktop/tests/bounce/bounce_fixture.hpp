/*
 * Makes the audio that bounce tests feed in and decodes what comes out, so results can be compared
 * sample by sample. A float signal is generated, put on disk as one of three source kinds, and its
 * path wrapped in a track that carries a stated analysis. In the other direction, file bytes are
 * read back and run through libFLAC into samples plus facts about the stream. Samples are
 * interleaved by channel throughout, so a frame count is the sample count divided by the channels.
 */
#pragma once
// Helpers of the bounce tests: source files (16-bit and float WAV, 24-bit FLAC), audio tracks
// over them, and a libFLAC decode of a stream with its MD5 signature checked.
#include <FLAC/stream_decoder.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <span>
#include <vector>

#include "analytics/signals.hpp"
#include "engine/bounce/flac_encoder.hpp"
#include "engine/tracks/audio_track.hpp"

namespace bounce_test {

namespace fs = std::filesystem;
namespace bounce = tolvane::engine::bounce;
using analytics_test::TempFolder;
using tolvane::engine::AudioTrack;

// Two sines and a little deterministic noise per channel, peaking near `level`.
inline std::vector<float> test_signal(std::uint32_t rate, std::uint32_t channels, std::uint64_t frames, float level = 0.45f) {
    std::vector<float> out(frames * channels);
    // One noise state runs through all channels, so their hiss differs, and the fixed seed with
    // wrapping unsigned arithmetic gives the same signal on each run.
    std::uint32_t noise = 12345;
    for (std::uint64_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        for (std::uint32_t c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            // The top 24 bits scale to 0..1, then to -0.05..0.05. With the sines at 0.6 and 0.3
            // the sum stays within 0.95, so a level of 0.45 peaks at no more than about 0.43.
            const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.1;
            const double v = 0.6 * std::sin(2 * std::numbers::pi * (220.0 + 110.0 * c) * t) +
                             0.3 * std::sin(2 * std::numbers::pi * 3150.0 * t) + hiss;
            out[n * channels + c] = static_cast<float>(level * v);
        }
    }
    return out;
}

inline std::vector<std::int32_t> to_24_bit(std::span<const float> samples) {
    std::vector<std::int32_t> out(samples.size());
    // Full scale 1.0 becomes 8388607 and halves round away from zero: 0.5 gives 4194303.5, stored
    // as 4194304. Nothing is clamped, so the input has to stay within -1..1.
    for (std::size_t i = 0; i < samples.size(); ++i) out[i] = static_cast<std::int32_t>(std::lround(samples[i] * 8388607.0));
    return out;
}

inline std::vector<std::byte> flac_bytes(std::span<const std::int32_t> samples, std::uint32_t channels, std::uint32_t rate) {
    const std::atomic<bool> no_cancel{false};
    auto bytes = bounce::encode_bounce_flac(samples, channels, rate, no_cancel);
    if (!bytes) throw std::runtime_error(bytes.error());
    return std::move(*bytes);
}

inline void write_bytes(const fs::path& path, std::span<const std::byte> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

enum class SourceKind { Wav16, FloatWav, Flac24 };

// Writes `signal` as a file of that kind; returns its frame count.
inline std::uint64_t write_source(const fs::path& path, SourceKind kind, std::uint32_t rate, std::uint32_t channels,
                                  std::span<const float> signal) {
    switch (kind) {
        case SourceKind::FloatWav: analytics_test::write_float_wav(path, rate, static_cast<std::uint16_t>(channels), signal); break;
        case SourceKind::Flac24: write_bytes(path, flac_bytes(to_24_bit(signal), channels, rate)); break;
        case SourceKind::Wav16:
            analytics_test::write_pcm16_wav(path, rate, static_cast<std::uint16_t>(channels),
                                            static_cast<std::uint32_t>(signal.size() / channels),
                                            [&](std::uint32_t n, std::uint16_t c) { return std::lround(signal[n * channels + c] * 32767.0); });
            break;
    }
    return signal.size() / channels;
}

// An audio track over `path` whose analysis says `frames` at `rate`.
inline AudioTrack track_over(const fs::path& path, std::uint64_t frames, std::uint32_t rate, std::uint32_t channels) {
    // The frame count and rate are not read from the file, so a test can state an analysis that
    // disagrees with what the file decodes to.
    return {.path = path.string(),
            .sourceinfo = tolvane::engine::SourceInfo{.channels = channels, .samplerate = rate, .frames = frames}};
}

struct DecodedFlac {
    bool ok = false;  // decoded to the end and the MD5 signature matched
    // Counts STREAMINFO too, so 1 means the stream holds no other block.
    unsigned metadata_blocks = 0;
    FLAC__StreamMetadata_StreamInfo info{};
    std::vector<std::uint32_t> block_sizes;
    std::vector<std::int32_t> samples;  // interleaved
};

inline DecodedFlac decode_flac(std::span<const std::byte> bytes) {
    // The callbacks capture nothing, which lets them convert to the C function pointers libFLAC
    // takes; their state travels through the client pointer to this Reader instead.
    struct Reader {
        std::span<const std::byte> bytes;
        std::size_t at = 0;
        DecodedFlac out;
    } reader{bytes, 0, {}};
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    // Both settings have to come before init. Without the second, libFLAC reports STREAMINFO alone
    // and metadata_blocks could not reveal extra blocks.
    FLAC__stream_decoder_set_md5_checking(decoder, true);
    FLAC__stream_decoder_set_metadata_respond_all(decoder);
    const auto read = [](const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* n, void* client) {
        auto& r = *static_cast<Reader*>(client);
        *n = std::min(*n, r.bytes.size() - r.at);
        std::memcpy(buffer, r.bytes.data() + r.at, *n);
        r.at += *n;
        return *n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    };
    const auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[], void* client) {
        auto& r = *static_cast<Reader*>(client);
        r.out.block_sizes.push_back(frame->header.blocksize);
        for (std::uint32_t i = 0; i < frame->header.blocksize; ++i) {
            for (std::uint32_t c = 0; c < frame->header.channels; ++c) r.out.samples.push_back(buffer[c][i]);
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto metadata = [](const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client) {
        auto& r = *static_cast<Reader*>(client);
        ++r.out.metadata_blocks;
        if (block->type == FLAC__METADATA_TYPE_STREAMINFO) r.out.info = block->data.stream_info;
    };
    const auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
    // The four null callbacks are seek, tell, length and eof, which a front-to-back decode can do
    // without. The error callback is mandatory, though this one records nothing.
    bool ok = FLAC__stream_decoder_init_stream(decoder, read, nullptr, nullptr, nullptr, nullptr, write, metadata, error,
                                               &reader) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    ok = ok && FLAC__stream_decoder_process_until_end_of_stream(decoder);
    ok = ok && FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM;
    // finish stands first in the condition so that it runs even after an earlier step failed.
    ok = FLAC__stream_decoder_finish(decoder) && ok;  // false on an MD5 mismatch
    FLAC__stream_decoder_delete(decoder);
    reader.out.ok = ok;
    return std::move(reader.out);
}

inline std::vector<std::byte> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The stream iterator takes raw characters, whitespace included; a file that cannot be opened
    // gives an empty vector.
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> out(chars.size());
    std::memcpy(out.data(), chars.data(), chars.size());
    return out;
}

}  // namespace bounce_test
