#pragma once
// What the audio reader drives: a container reader that hands out packets of one chosen track and
// seeks, and a decoder that turns a packet into interleaved floats. FFmpeg provides both for most
// formats (ffmpeg_source.cpp); the WMA client wraps the run-time library in the same shape.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/expected.hpp"
#include "core/unique_fd.hpp"
#include "engine/playback/audio_reader.hpp"

struct AVPacket;
struct AVFrame;

namespace tolvane::engine::playback {

// Wide intermediates for time-base arithmetic.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

struct TrackInfo {
    std::uint32_t id = 0;
    std::uint32_t codec = 0;
    std::optional<std::uint32_t> channels;
    std::optional<std::uint32_t> sample_rate;
    std::uint32_t bits_per_sample = 16;
    std::optional<std::uint64_t> duration;  // in the time base; none when not declared
    std::int64_t start = 0;                 // timestamp of the first sample, in the time base
    std::uint32_t time_base_num = 0;        // 0: the track has no time base
    std::uint32_t time_base_den = 0;
    // False when the container's packet timestamps do not say exactly which frame a packet
    // starts with after a seek (Ogg derives them from page positions).
    bool exact_timestamps = true;
    // Frames the container says a decoder must run before a seek target; 0 when it says none.
    std::uint32_t seek_preroll = 0;
};

struct SeekOutcome {
    enum class Kind : std::uint8_t { Done, BeyondEnd, Failed };
    Kind kind = Kind::Done;
    std::int64_t actual = 0;  // where the container landed, in the track's time base from its start
    std::string error;  // for Failed
};

// Result of next_packet: 0 a packet of the track, end_of_stream, or a negative error.
inline constexpr int end_of_stream = 1;

class ContainerReader {
public:
    ContainerReader();
    virtual ~ContainerReader();
    ContainerReader(const ContainerReader&) = delete;
    ContainerReader& operator=(const ContainerReader&) = delete;

    // A packet the reader reuses from read to read, so steady reading does not allocate.
    AVPacket* scratch_packet() noexcept { return scratch_; }

    // The next packet of the chosen track; other tracks are not handed out.
    virtual int next_packet(AVPacket* packet) = 0;
    // Lands at or before `frame` (at `sample_rate`), reporting where.
    virtual SeekOutcome seek(std::uint64_t frame, std::uint32_t sample_rate) = 0;
    virtual const TrackInfo& track() const = 0;
    virtual std::string error_text(int code) const = 0;

    // Reads during which the container met damaged data and skipped it (an Ogg page whose
    // checksum failed is dropped whole).
    std::uint64_t damaged_reads() const noexcept { return damaged_reads_; }

protected:
    std::uint64_t damaged_reads_ = 0;

private:
    AVPacket* scratch_;
};

class Decoder {
public:
    virtual ~Decoder() = default;
    // Appends the decoded frames of `packet` to `out`, interleaved; a negative result is a decode
    // error. `channels` and `sample_rate` report the layout of what was decoded.
    virtual int decode(const AVPacket* packet, std::vector<float>& out) = 0;
    // Frames the decoder still holds at the end of the stream.
    virtual void drain(std::vector<float>& out) = 0;
    virtual void reset() = 0;
    virtual std::uint32_t decoded_channels() const = 0;
    virtual std::uint32_t decoded_sample_rate() const = 0;
    virtual std::string error_text(int code) const = 0;

    // Packets the decoder reported damaged but gave sound from: an MP3 frame with a granule whose
    // data does not fit its length (that granule silenced, the rest as coded), several FLAC frames
    // in one packet with a damaged one among them (those before it). Refused packets are the
    // reader's count.
    std::uint64_t damaged_packets() const noexcept { return damaged_packets_; }

protected:
    std::uint64_t damaged_packets_ = 0;
};

struct ProbedSource {
    std::unique_ptr<ContainerReader> format;
    std::unique_ptr<Decoder> decoder;
};

// FFmpeg route: opens the file with a 64 KiB buffered stream, probes the listed containers with
// the extension as hint, picks the first audio track naming a codec and builds its decoder.
core::expected<ProbedSource, AudioReaderError> probe_framework_file(const std::filesystem::path& path);

// Opens `path` for reading without waiting on a FIFO's writer, and only when it is a regular
// file (OpenFailed, NotAFile otherwise); the descriptor is blocking again when returned.
core::expected<core::UniqueFd, AudioReaderError> open_regular_file(const std::filesystem::path& path);

// Appends an FFmpeg frame to `out` as interleaved floats; false for a sample format it cannot read.
bool append_interleaved(const AVFrame& frame, std::vector<float>& out);

}  // namespace tolvane::engine::playback
