#pragma once
// The audio file reader: turns a file of any supported format into blocks of interleaved 32-bit
// float samples at the file's own rate and channel count, with sample-exact seeking. WMA and ASF
// files go through the run-time decoder library (wma_client.hpp); everything else through FFmpeg.
//
// A reader is used by one thread at a time and may move between threads: opened and positioned on
// a blocking worker, then read on a feeder thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.hpp"

namespace tolvane::engine::playback {

inline constexpr std::string_view audio_reader_log_target = "Tolvane::engine::playback::audio_reader";

enum class AudioReaderError : std::uint8_t {
    OpenFailed,
    NoExtension,
    CodecInfoMissing,
    Unsupported,
    NoAudioTrack,
    NotAFile,        // a folder, FIFO, device or socket: never opened for reading
    LayoutOutOfRange,  // channels or sample rate outside what the desk can play
    NoAudioData,     // the stream opens but decodes to nothing (a header without samples)
};

// "could not open file", "unsupported or unrecognized audio format", ...
std::string_view audio_reader_error_text(AudioReaderError error) noexcept;

// The layouts a reader accepts: more channels or a rate outside these comes from a damaged or
// forged header, and would size rings and converters from nonsense.
inline constexpr std::uint32_t max_audio_channels = 256;
inline constexpr std::uint32_t min_audio_sample_rate = 1000;
inline constexpr std::uint32_t max_audio_sample_rate = 768'000;

class ContainerReader;  // media_source.hpp
class Decoder;

struct AudioReader {
    AudioReader();
    AudioReader(AudioReader&&) noexcept;
    AudioReader& operator=(AudioReader&&) noexcept;
    ~AudioReader();

    std::filesystem::path path;
    std::vector<float> samples;  // the last decoded block, reused from read to read
    std::unique_ptr<ContainerReader> format;
    std::unique_ptr<Decoder> decoder;
    std::uint32_t track_id = 0;
    std::uint32_t codec = 0;  // FFmpeg's codec id (AVCodecID) of the track
    std::uint32_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint32_t bits_per_sample = 16;
    bool pending = false;   // `samples` holds output not yet handed out (left by a re-open seek)
    bool finished = false;  // at the end: the next read returns an empty block
    bool read_failed = false;  // a read failed mid-stream, which ended the stream early
    std::uint64_t refused_packets = 0;  // packets the decoder refused, skipped by reads
};

// Blocking (file input): run it on a blocking worker or an own thread. Only regular files are
// opened (a FIFO or a device would block the open or never end), and only a stream that decodes
// to at least one block: that block waits for the first read.
core::expected<AudioReader, AudioReaderError> open_audio_reader(const std::filesystem::path& path);

// Why the file at `path` cannot play, for the operator: "file not found", "not a regular file",
// "unsupported or unrecognized audio format", ...; none when it opens and yields audio. Blocking,
// but never waits on a FIFO.
std::optional<std::string> audio_file_problem(const std::filesystem::path& path);

// The next block of interleaved samples, valid until the next call on the reader. Empty at the
// end of the stream, after a failure that ends the track, or once `finished` is set; a read never
// fails otherwise.
std::span<const float> read_audio_block(AudioReader& reader);

// Damaged data the reads since the last open met and went on past: packets the decoder refused
// or reported damaged, and container pages dropped.
std::uint64_t audio_reader_damage(const AudioReader& reader);

// What a read of the whole file from its start, `frames` long, met that the operator must hear
// of: "2 damaged frames", "decoding ended at 1.0 s of 5.0 s" (the file declares more than
// a quarter second beyond where it ended), or both joined by ", "; none for a sound file.
std::optional<std::string> audio_damage_text(const AudioReader& reader, std::uint64_t frames);

// Positions the reader so that the next read starts exactly at `seconds` from the start, with the
// same samples a read from the start returns there, whatever the reader read before. Lossy codecs
// are seeked a few frames early and decoded up to the target (see seek_preroll_frames).
core::expected<void, AudioReaderError> seek_audio_reader(AudioReader& reader, double seconds);

// Positions the reader at `frame` by opening the file again and decoding forward from the start.
core::expected<void, AudioReaderError> reopen_audio_reader_for_seek(AudioReader& reader, std::uint64_t frame);

// The length the container declares for the track, in frames at `sample_rate`; none when unknown.
std::optional<std::uint64_t> audio_reader_frame_count(const AudioReader& reader);

// Frames of output a freshly reset decoder of `codec` must produce before its output equals a
// decode from the start: the larger of the codec's own reach back and what the container states.
std::uint64_t seek_preroll_frames(std::uint32_t codec, std::uint32_t stated) noexcept;

// Any of FFmpeg's ADPCM codecs: these are positioned by decoding forward from the start.
bool is_adpcm_codec(std::uint32_t codec) noexcept;

}  // namespace tolvane::engine::playback
