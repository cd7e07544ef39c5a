#include "engine/playback/audio_reader.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/packet.h>
}

#include "core/log.hpp"
#include "engine/playback/media_source.hpp"
#include "engine/playback/wma_client.hpp"

namespace tolvane::engine::playback {
namespace {

bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        std::uint32_t code = length == 1 ? byte : byte & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        const bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// The text after the last point of the file name; a name that is ".." or whose only point leads
// has none.
std::optional<std::string> file_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (name == ".." || dot == std::string::npos || dot == 0) {
        return std::nullopt;
    }
    return name.substr(dot + 1);
}

bool is_wma_extension(std::string_view extension) {
    if (extension.size() != 3) {
        return false;
    }
    std::string lower(extension);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return lower == "wma" || lower == "asf";
}

core::expected<ProbedSource, AudioReaderError> probe_audio_file(const std::filesystem::path& path) {
    const auto extension = file_extension(path);
    if (extension && !valid_utf8(*extension)) {
        return core::unexpected(AudioReaderError::NoExtension);
    }
    if (extension && is_wma_extension(*extension)) {
        // The library opens the path itself: a FIFO or a device is never handed to it. A path
        // that is not there is, so that the library's own report of it stays as it was.
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            return core::unexpected(AudioReaderError::NotAFile);
        }
        auto source = open_wma_source(path);
        if (!source) {
            TLOG_WARN(audio_reader_log_target, "wma open failed", core::log::kv("path", path.string()),
                      core::log::kv("error", wma_open_error_text(source.error())));
            return core::unexpected(wma_open_reader_error(source.error().kind));
        }
        return std::move(*source);
    }
    return probe_framework_file(path);
}

// Frames covered by `ticks` of the track's time base at `sample_rate`, 128-bit intermediate.
std::uint64_t ticks_to_frames(const TrackInfo& track, std::uint64_t ticks, std::uint32_t sample_rate) {
    if (track.time_base_num == 0) {
        return ticks;
    }
    const UInt128 frames =
        static_cast<UInt128>(ticks) * track.time_base_num * sample_rate / track.time_base_den;
    return frames > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                               : static_cast<std::uint64_t>(frames);
}

// The frame a timestamp stands for, rounded to the nearest (packet timestamps fall on frames).
std::uint64_t ticks_to_frame(const TrackInfo& track, std::uint64_t ticks, std::uint32_t sample_rate) {
    if (track.time_base_num == 0) {
        return ticks;
    }
    const UInt128 scaled = static_cast<UInt128>(ticks) * track.time_base_num * sample_rate;
    const UInt128 frame = (scaled + track.time_base_den / 2) / track.time_base_den;
    return frame > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                              : static_cast<std::uint64_t>(frame);
}

void install_source(AudioReader& reader, ProbedSource source) {
    reader.format = std::move(source.format);
    reader.decoder = std::move(source.decoder);
    reader.track_id = reader.format->track().id;
}

// A decoded block whose layout differs from the track's would put frames out of step in the
// ring; it counts as an undecodable packet.
int decode_packet(AudioReader& reader, const AVPacket* packet) {
    reader.samples.clear();
    const int result = reader.decoder->decode(packet, reader.samples);
    if (result >= 0 && !reader.samples.empty() && reader.decoder->decoded_channels() != reader.channels) {
        reader.samples.clear();
        return AVERROR_INVALIDDATA;
    }
    return result;
}

void drop_front_frames(AudioReader& reader, std::uint64_t frames) {
    const std::uint64_t channels = std::max<std::uint32_t>(reader.channels, 1);
    const std::uint64_t available = reader.samples.size() / channels;
    const std::uint64_t dropped = std::min(frames, available);
    reader.samples.erase(reader.samples.begin(), reader.samples.begin() + static_cast<std::ptrdiff_t>(dropped * channels));
}

// The frame a packet's output starts at, from its timestamp; none when it carries none.
std::optional<std::uint64_t> packet_frame(const TrackInfo& track, const AVPacket& packet, std::uint32_t sample_rate) {
    if (packet.pts == AV_NOPTS_VALUE) {
        return std::nullopt;
    }
    const Int128 ticks = static_cast<Int128>(packet.pts) - track.start;
    if (ticks <= 0) {
        return 0;
    }
    return ticks_to_frame(track, ticks > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                                                 : static_cast<std::uint64_t>(ticks),
                          sample_rate);
}

// Decodes forward from where the container stands, whose next output starts at frame `position`,
// and drops everything before `target`; the rest of the block that reaches the target waits in
// `samples` for the next read. With `follow_timestamps` each packet's timestamp places its output
// anew, so a packet the decoder refuses while it warms up cannot shift what follows; without, the
// output is counted as a read from the start counts it.
void decode_forward_to(AudioReader& reader, std::uint64_t target, std::uint64_t position, bool follow_timestamps) {
    reader.samples.clear();
    AVPacket* packet = reader.format->scratch_packet();
    const std::uint64_t channels = std::max<std::uint32_t>(reader.channels, 1);
    const TrackInfo& track = reader.format->track();
    for (;;) {
        const int next = reader.format->next_packet(packet);
        if (next != 0) {
            reader.samples.clear();
            reader.finished = true;  // the file ends before the target
            return;
        }
        if (follow_timestamps) {
            position = packet_frame(track, *packet, reader.sample_rate).value_or(position);
        }
        if (decode_packet(reader, packet) < 0) {
            continue;
        }
        const std::uint64_t end = position + reader.samples.size() / channels;
        if (end > target) {
            drop_front_frames(reader, target > position ? target - position : 0);
            reader.pending = true;
            return;
        }
        position = end;
    }
}

}  // namespace

std::uint64_t seek_preroll_frames(std::uint32_t codec, std::uint32_t stated) noexcept {
    std::uint64_t own = 0;
    switch (codec) {
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
        own = 2 * 1152;  // no reservoir and no overlap: the 512-tap synthesis window alone
        break;
    case AV_CODEC_ID_MP3:
        // A layer 3 frame takes its main data from up to 511 bytes of the frames before it (the
        // bit reservoir: five frames at 48 kbit/s, more at lower rates and in MPEG-2's half-size
        // frames), then overlaps one granule and runs the 512-tap synthesis window. Twelve frames
        // cover that at 32 kbit/s and up.
        own = 12 * 1152;
        break;
    case AV_CODEC_ID_AAC:
        // One frame of overlap; SBR's analysis history and envelope borders reach a frame
        // further. Frames are 1024 samples, 2048 at the output rate with SBR.
        own = 4 * 2048;
        break;
    case AV_CODEC_ID_VORBIS:
        own = 2 * 8192;  // the longest block overlaps half of the one before it
        break;
    default:
        break;
    }
    return std::max<std::uint64_t>(own, stated);
}

std::string_view audio_reader_error_text(AudioReaderError error) noexcept {
    switch (error) {
    case AudioReaderError::OpenFailed:
        return "could not open file";
    case AudioReaderError::NoExtension:
        return "could not determine file extension";
    case AudioReaderError::CodecInfoMissing:
        return "could not read codec info (channels or sample rate missing)";
    case AudioReaderError::Unsupported:
        return "unsupported or unrecognized audio format";
    case AudioReaderError::NoAudioTrack:
        return "no decodable audio track found";
    case AudioReaderError::NotAFile:
        return "not a regular file";
    case AudioReaderError::LayoutOutOfRange:
        return "channel count or sample rate out of range";
    case AudioReaderError::NoAudioData:
        return "no audio data";
    }
    return "unsupported or unrecognized audio format";
}

bool is_adpcm_codec(std::uint32_t codec) noexcept {
    return codec >= AV_CODEC_ID_ADPCM_IMA_QT && codec < AV_CODEC_ID_AMR_NB;
}

AudioReader::AudioReader() = default;
AudioReader::AudioReader(AudioReader&&) noexcept = default;
AudioReader& AudioReader::operator=(AudioReader&&) noexcept = default;
AudioReader::~AudioReader() = default;

core::expected<AudioReader, AudioReaderError> open_audio_reader(const std::filesystem::path& path) {
    auto probed = probe_audio_file(path);
    if (!probed) {
        return core::unexpected(probed.error());
    }
    AudioReader reader;
    reader.path = path;
    install_source(reader, std::move(*probed));
    const TrackInfo& track = reader.format->track();
    reader.codec = track.codec;
    reader.bits_per_sample = track.bits_per_sample;
    if (track.channels && track.sample_rate) {
        reader.channels = *track.channels;
        reader.sample_rate = *track.sample_rate;
    } else {
        // The container does not declare the layout: learn it from the first decoded packet, then
        // start again from the beginning.
        AVPacket* packet = reader.format->scratch_packet();
        if (reader.format->next_packet(packet) != 0) {
            return core::unexpected(AudioReaderError::CodecInfoMissing);
        }
        std::vector<float> scratch;
        if (reader.decoder->decode(packet, scratch) < 0 || reader.decoder->decoded_channels() == 0 ||
            reader.decoder->decoded_sample_rate() == 0) {
            return core::unexpected(AudioReaderError::CodecInfoMissing);
        }
        reader.channels = reader.decoder->decoded_channels();
        reader.sample_rate = reader.decoder->decoded_sample_rate();
        if (reader.format->seek(0, reader.sample_rate).kind == SeekOutcome::Kind::Done) {
            reader.decoder->reset();
        } else {
            auto again = probe_audio_file(path);
            if (!again) {
                return core::unexpected(again.error());
            }
            install_source(reader, std::move(*again));
        }
    }
    if (reader.channels == 0 || reader.channels > max_audio_channels || reader.sample_rate < min_audio_sample_rate ||
        reader.sample_rate > max_audio_sample_rate) {
        return core::unexpected(AudioReaderError::LayoutOutOfRange);
    }
    // A file that opens but holds no samples (a header alone, data cut off) would play as
    // silence of no length; it is refused here, where the reason can still be told.
    if (read_audio_block(reader).empty()) {
        return core::unexpected(AudioReaderError::NoAudioData);
    }
    reader.pending = true;
    return reader;
}

std::optional<std::string> audio_file_problem(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? std::string("file not found")
                                                   : std::error_code(errno, std::generic_category()).message();
    }
    auto reader = open_audio_reader(path);
    if (!reader) {
        return std::string(audio_reader_error_text(reader.error()));
    }
    return std::nullopt;
}

std::span<const float> read_audio_block(AudioReader& reader) {
    if (reader.finished) {
        return {};
    }
    if (reader.pending) {
        reader.pending = false;
        if (!reader.samples.empty()) {
            return reader.samples;
        }
    }
    AVPacket* packet = reader.format->scratch_packet();
    std::uint64_t undecodable = 0;
    for (;;) {
        const int next = reader.format->next_packet(packet);
        if (next == end_of_stream) {
            // Codecs with a delay still hold the last frames.
            reader.samples.clear();
            reader.decoder->drain(reader.samples);
            if (reader.samples.empty() || reader.decoder->decoded_channels() != reader.channels) {
                reader.samples.clear();
                return {};
            }
        } else if (next < 0) {
            TLOG_WARN(audio_reader_log_target, "read failed mid-stream; ending track early", core::log::kv("path", reader.path.string()),
                      core::log::kv("err", reader.format->error_text(next)));
            reader.read_failed = true;
            reader.samples.clear();
            return {};
        } else {
            const int decoded = decode_packet(reader, packet);
            if (decoded < 0) {
                if (undecodable == 0) {
                    TLOG_WARN(audio_reader_log_target, "audio decode failed, skipping packet", core::log::kv("path", reader.path.string()),
                              core::log::kv("error", reader.decoder->error_text(decoded)));
                }
                ++undecodable;
                ++reader.refused_packets;
                continue;
            }
            if (undecodable > 1) {
                TLOG_WARN(audio_reader_log_target, "audio decode resumed after undecodable packets",
                          core::log::kv("path", reader.path.string()), core::log::kv("skipped", undecodable));
            }
            undecodable = 0;
        }
        if (!reader.samples.empty()) {
            return reader.samples;
        }
        if (next == end_of_stream) {
            return {};
        }
    }
}

std::uint64_t audio_reader_damage(const AudioReader& reader) {
    return reader.refused_packets + (reader.decoder ? reader.decoder->damaged_packets() : 0) +
           (reader.format ? reader.format->damaged_reads() : 0);
}

std::optional<std::string> audio_damage_text(const AudioReader& reader, std::uint64_t frames) {
    std::vector<std::string> parts;
    if (const std::uint64_t damaged = audio_reader_damage(reader); damaged != 0) {
        parts.push_back(fmt::format("{} damaged frame{}", damaged, damaged == 1 ? "" : "s"));
    }
    const auto declared = audio_reader_frame_count(reader);
    if (reader.sample_rate != 0 && declared && *declared > frames + reader.sample_rate / 4) {
        const double rate = reader.sample_rate;
        parts.push_back(fmt::format("decoding ended at {:.1f} s of {:.1f} s", static_cast<double>(frames) / rate,
                                    static_cast<double>(*declared) / rate));
    }
    if (parts.empty()) {
        return std::nullopt;
    }
    return fmt::format("{}", fmt::join(parts, ", "));
}

core::expected<void, AudioReaderError> seek_audio_reader(AudioReader& reader, double seconds) {
    reader.pending = false;
    reader.finished = false;
    const double clamped = std::isnan(seconds) || seconds < 0 ? 0.0 : seconds;
    // A frame position sent as seconds (frame / rate) comes back a hair under the frame when
    // multiplied out again; a millionth of a frame of slack keeps it on its frame instead of
    // truncating to the one before.
    const double target_frames = clamped * reader.sample_rate + 1e-6;
    const std::uint64_t target = target_frames >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                                                         : static_cast<std::uint64_t>(target_frames);
    if (is_adpcm_codec(reader.codec)) {
        return reopen_audio_reader_for_seek(reader, target);
    }
    if (!std::isfinite(seconds) || std::trunc(clamped) > 9223372036854775808.0) {
        return reopen_audio_reader_for_seek(reader, target);
    }
    // Where packet timestamps cannot say exactly where a seek landed (Ogg's page positions,
    // Matroska's milliseconds), counting decoded frames from the start can.
    const TrackInfo& track = reader.format->track();
    const bool coarse = track.time_base_num != 0 &&
                        static_cast<std::uint64_t>(track.time_base_num) * reader.sample_rate > track.time_base_den;
    if (!track.exact_timestamps || coarse) {
        return reopen_audio_reader_for_seek(reader, target);
    }
    // A lossy decoder starts a few frames early so that its overlap and bit reservoir hold what
    // a decode from the start holds at the target. Close to the start, where the container's
    // trimming of the encoder delay applies, decoding from the start is both exact and cheap.
    const std::uint64_t preroll = seek_preroll_frames(reader.codec, track.seek_preroll);
    const std::uint64_t from = target > preroll ? target - preroll : 0;
    if (preroll != 0 && from == 0) {
        return reopen_audio_reader_for_seek(reader, target);
    }
    // The container seeks to a frame itself: going through a rounded time would land a frame
    // early whenever the time is an exact frame position.
    const SeekOutcome outcome = reader.format->seek(from, reader.sample_rate);
    if (outcome.kind == SeekOutcome::Kind::BeyondEnd) {
        reader.finished = true;
        return {};
    }
    if (outcome.kind == SeekOutcome::Kind::Failed) {
        TLOG_WARN(audio_reader_log_target, "seek failed; decoding from the start instead", core::log::kv("path", reader.path.string()),
                  core::log::kv("err", outcome.error));
        return reopen_audio_reader_for_seek(reader, target);
    }
    if (preroll != 0 && outcome.actual <= 0) {
        return reopen_audio_reader_for_seek(reader, target);  // landed inside the encoder delay
    }
    const std::uint64_t reached = outcome.actual <= 0 ? 0 : ticks_to_frame(track, static_cast<std::uint64_t>(outcome.actual), reader.sample_rate);
    reader.decoder->reset();
    decode_forward_to(reader, target, reached, true);
    return {};
}

core::expected<void, AudioReaderError> reopen_audio_reader_for_seek(AudioReader& reader, std::uint64_t frame) {
    if (const auto length = audio_reader_frame_count(reader); length && frame >= *length) {
        reader.finished = true;
        return {};
    }
    auto probed = probe_audio_file(reader.path);
    if (!probed) {
        TLOG_WARN(audio_reader_log_target, "re-open for seek failed", core::log::kv("path", reader.path.string()),
                  core::log::kv("err", audio_reader_error_text(probed.error())));
        return core::unexpected(probed.error());
    }
    install_source(reader, std::move(*probed));
    reader.samples.clear();
    if (frame != 0) {
        decode_forward_to(reader, frame, 0, false);
    }
    return {};
}

std::optional<std::uint64_t> audio_reader_frame_count(const AudioReader& reader) {
    if (!reader.format) {
        return std::nullopt;
    }
    const TrackInfo& track = reader.format->track();
    if (!track.duration) {
        return std::nullopt;
    }
    return ticks_to_frames(track, *track.duration, reader.sample_rate);
}

}  // namespace tolvane::engine::playback
