// The FFmpeg route of the audio reader: a buffered file stream, a probe restricted to the
// containers and codecs the desk plays, and packet/decoder adapters around libavformat/libavcodec.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "core/read_regular_file.hpp"
#include "core/log.hpp"
#include "core/unique_fd.hpp"
#include "engine/playback/media_source.hpp"

namespace tolvane::engine::playback {
namespace {

constexpr std::string_view framework_log_target = "Tolvane::engine::playback::ffmpeg";
constexpr int io_buffer_size = 64 * 1024;
// WAV, AIFF, native FLAC, Ogg, ADTS AAC, the MP4 family, CAF, Matroska/WebM, MPEG audio 1-3.
constexpr const char* container_whitelist = "wav,aiff,flac,ogg,aac,mov,caf,matroska,mp3";

// Some damage FFmpeg reports only through its log: the Ogg demuxer's "CRC mismatch!" for a page
// it drops, the MP3 decoder's "bits_left" for a granule it silences. While a read or a decode of
// ours runs, an error record on the same thread is about that read or decode (one thread decodes
// a file, and its decoder runs no threads of its own), so it marks it damaged.
thread_local bool* damage_seen = nullptr;

class DamageWatch {
public:
    DamageWatch() : outer_(std::exchange(damage_seen, &seen_)) {}
    ~DamageWatch() { damage_seen = outer_; }
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;
    bool seen() const noexcept { return seen_; }

private:
    bool seen_ = false;
    bool* outer_;
};

// FFmpeg's own records reach the log from WARN up; nothing below that is written.
void framework_log(void* object, int level, const char* format, va_list args) {
    if (level <= AV_LOG_ERROR && damage_seen != nullptr) {
        *damage_seen = true;
    }
    if (level > AV_LOG_WARNING) {
        return;
    }
    char line[512];
    int print_prefix = 1;
    av_log_format_line2(object, level, format, args, line, sizeof line, &print_prefix);
    std::string_view text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    if (!text.empty()) {
        TLOG_WARN(framework_log_target, "{}", text);
    }
}

void route_framework_log() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(framework_log); });
}

bool codec_is_playable(AVCodecID id) {
    if (id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT) {
        return true;  // every PCM variant
    }
    switch (id) {
    case AV_CODEC_ID_FLAC:
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_ADPCM_MS:
    case AV_CODEC_ID_ADPCM_IMA_WAV:
    case AV_CODEC_ID_ADPCM_IMA_QT:
    case AV_CODEC_ID_VORBIS:
        return true;
    default:
        return false;
    }
}

std::string framework_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// AVIO callbacks on the reader's descriptor, handed over as the opaque pointer's value.
int descriptor_of(void* opaque) { return static_cast<int>(reinterpret_cast<std::intptr_t>(opaque)); }

int read_file(void* opaque, std::uint8_t* buffer, int size) {
    for (;;) {
        const ssize_t got = ::read(descriptor_of(opaque), buffer, static_cast<std::size_t>(size));
        if (got > 0) return static_cast<int>(got);
        if (got == 0) return AVERROR_EOF;
        if (errno != EINTR) return AVERROR(EIO);
    }
}

std::int64_t seek_file(void* opaque, std::int64_t offset, int whence) {
    const int fd = descriptor_of(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
    }
    whence &= ~AVSEEK_FORCE;
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence);
    return at < 0 ? -1 : static_cast<std::int64_t>(at);
}

class FrameworkReader final : public ContainerReader {
public:
    FrameworkReader(core::UniqueFd file, AVIOContext* io, AVFormatContext* context, int stream_index)
        : file_(std::move(file)), io_(io), context_(context), stream_index_(stream_index),
          peeked_(av_packet_alloc()) {
        const AVStream* stream = context_->streams[stream_index_];
        const AVCodecParameters* params = stream->codecpar;
        track_.id = static_cast<std::uint32_t>(stream_index_);
        track_.codec = static_cast<std::uint32_t>(params->codec_id);
        if (params->ch_layout.nb_channels > 0) {
            track_.channels = static_cast<std::uint32_t>(params->ch_layout.nb_channels);
        }
        if (params->sample_rate > 0) {
            track_.sample_rate = static_cast<std::uint32_t>(params->sample_rate);
        }
        track_.bits_per_sample = params->bits_per_coded_sample > 0 ? static_cast<std::uint32_t>(params->bits_per_coded_sample)
                                 : params->bits_per_raw_sample > 0 ? static_cast<std::uint32_t>(params->bits_per_raw_sample)
                                                                   : 16;
        if (stream->time_base.num > 0 && stream->time_base.den > 0) {
            track_.time_base_num = static_cast<std::uint32_t>(stream->time_base.num);
            track_.time_base_den = static_cast<std::uint32_t>(stream->time_base.den);
        }
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            track_.duration = static_cast<std::uint64_t>(stream->duration);
        }
        if (stream->start_time != AV_NOPTS_VALUE) {
            track_.start = stream->start_time;
        }
        track_.exact_timestamps = std::string_view(context_->iformat->name) != "ogg" && !raw_mpeg_layer_1_or_2();
        track_.seek_preroll = static_cast<std::uint32_t>(std::max(params->seek_preroll, 0));
    }

    ~FrameworkReader() override {
        av_packet_free(&peeked_);
        avformat_close_input(&context_);
        if (io_ != nullptr) {
            av_freep(&io_->buffer);
            avio_context_free(&io_);
        }
    }

    int next_packet(AVPacket* packet) override {
        av_packet_unref(packet);
        if (has_peeked_) {
            has_peeked_ = false;
            av_packet_move_ref(packet, peeked_);
            return 0;
        }
        const DamageWatch watch;
        for (;;) {
            const int result = av_read_frame(context_, packet);
            damaged_reads_ += watch.seen() && result >= 0 && packet->stream_index == stream_index_ ? 1 : 0;
            if (result == AVERROR_EOF) {
                return end_of_stream;
            }
            if (result < 0) {
                return result;
            }
            if (packet->stream_index == stream_index_) {
                return 0;
            }
            av_packet_unref(packet);
        }
    }

    SeekOutcome seek(std::uint64_t frame, std::uint32_t sample_rate) override {
        SeekOutcome outcome;
        has_peeked_ = false;
        av_packet_unref(peeked_);
        // Timestamp = start + frame / rate / time base, rounded down, 128-bit intermediate.
        Int128 ticks = frame;
        if (track_.time_base_num != 0 && sample_rate != 0) {
            ticks = static_cast<Int128>(frame) * track_.time_base_den / (static_cast<Int128>(track_.time_base_num) * sample_rate);
        }
        const Int128 target = ticks + track_.start;
        if (target > std::numeric_limits<std::int64_t>::max() ||
            (track_.duration && target >= track_.start + static_cast<Int128>(*track_.duration))) {
            outcome.kind = SeekOutcome::Kind::BeyondEnd;
            return outcome;
        }
        const auto required = static_cast<std::int64_t>(target);
        const int result =
            avformat_seek_file(context_, stream_index_, std::numeric_limits<std::int64_t>::min(), required, required, 0);
        if (result < 0) {
            outcome.kind = SeekOutcome::Kind::Failed;
            outcome.error = framework_error_text(result);
            return outcome;
        }
        // The container reports where it landed through the first packet after the seek.
        const int next = next_packet(peeked_);
        if (next == end_of_stream) {
            outcome.kind = SeekOutcome::Kind::BeyondEnd;
            return outcome;
        }
        if (next < 0) {
            outcome.kind = SeekOutcome::Kind::Failed;
            outcome.error = framework_error_text(next);
            return outcome;
        }
        has_peeked_ = true;
        outcome.actual = (peeked_->pts != AV_NOPTS_VALUE   ? peeked_->pts
                          : peeked_->dts != AV_NOPTS_VALUE ? peeked_->dts
                                                           : required) -
                         track_.start;
        return outcome;
    }

    const TrackInfo& track() const override { return track_; }
    std::string error_text(int code) const override { return framework_error_text(code); }

private:
    // The MPEG audio demuxer announces every layer as layer 3 until its parser has seen a frame;
    // for layers 1 and 2 that parser then drops the first frame after each seek while keeping
    // the seek's timestamp, so its packets are labelled a frame early. The first packet (kept for
    // the first read) tells the layer.
    bool raw_mpeg_layer_1_or_2() {
        if (std::string_view(context_->iformat->name) != "mp3" || next_packet(peeked_) != 0) {
            return false;
        }
        has_peeked_ = true;
        if (peeked_->size < 2 || static_cast<std::uint8_t>(peeked_->data[0]) != 0xFF) {
            return false;
        }
        const int layer_bits = (peeked_->data[1] >> 1) & 3;  // 3: layer 1, 2: layer 2, 1: layer 3
        return layer_bits == 3 || layer_bits == 2;
    }

    core::UniqueFd file_;
    AVIOContext* io_;
    AVFormatContext* context_;
    int stream_index_;
    AVPacket* peeked_;
    bool has_peeked_ = false;
    TrackInfo track_;
};

class FrameworkDecoder final : public Decoder {
public:
    explicit FrameworkDecoder(AVCodecContext* context) : context_(context), frame_(av_frame_alloc()) {}
    ~FrameworkDecoder() override {
        av_frame_free(&frame_);
        avcodec_free_context(&context_);
    }

    int decode(const AVPacket* packet, std::vector<float>& out) override {
        const DamageWatch watch;
        const int sent = avcodec_send_packet(context_, packet);
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF) {
            return sent;
        }
        const std::size_t before = out.size();
        const int received = receive(out);
        if (received < 0 && out.size() > before) {
            // Around damaged data the FLAC parser hands out several frames as one packet; the
            // frames decoded before the damaged one are sound and play.
            ++damaged_packets_;
            return 0;
        }
        damaged_packets_ += watch.seen() && received >= 0 ? 1 : 0;
        return received;
    }

    void drain(std::vector<float>& out) override {
        if (avcodec_send_packet(context_, nullptr) >= 0) {
            (void)receive(out);
        }
    }

    void reset() override { avcodec_flush_buffers(context_); }
    std::uint32_t decoded_channels() const override { return channels_; }
    std::uint32_t decoded_sample_rate() const override { return sample_rate_; }
    std::string error_text(int code) const override { return framework_error_text(code); }

private:
    int receive(std::vector<float>& out) {
        for (;;) {
            const int result = avcodec_receive_frame(context_, frame_);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                return 0;
            }
            if (result < 0) {
                return result;
            }
            channels_ = static_cast<std::uint32_t>(std::max(frame_->ch_layout.nb_channels, 0));
            sample_rate_ = static_cast<std::uint32_t>(std::max(frame_->sample_rate, 0));
            const bool converted = append_interleaved(*frame_, out);
            av_frame_unref(frame_);
            if (!converted) {
                return AVERROR_PATCHWELCOME;
            }
        }
    }

    AVCodecContext* context_;
    AVFrame* frame_;
    std::uint32_t channels_ = 0;
    std::uint32_t sample_rate_ = 0;
};

template <class T, class F>
void interleave(const AVFrame& frame, bool planar, std::size_t channels, std::vector<float>& out, F to_float) {
    const std::size_t frames = static_cast<std::size_t>(frame.nb_samples);
    const std::size_t first = out.size();
    out.resize(first + frames * channels);
    float* dest = out.data() + first;
    if (!planar) {
        const T* src = reinterpret_cast<const T*>(frame.extended_data[0]);
        for (std::size_t i = 0; i < frames * channels; ++i) {
            dest[i] = to_float(src[i]);
        }
        return;
    }
    for (std::size_t c = 0; c < channels; ++c) {
        const T* src = reinterpret_cast<const T*>(frame.extended_data[c]);
        for (std::size_t i = 0; i < frames; ++i) {
            dest[i * channels + c] = to_float(src[i]);
        }
    }
}

}  // namespace

ContainerReader::ContainerReader() : scratch_(av_packet_alloc()) {
    if (scratch_ == nullptr) {
        throw std::bad_alloc();
    }
}

ContainerReader::~ContainerReader() {
    av_packet_free(&scratch_);
}

bool append_interleaved(const AVFrame& frame, std::vector<float>& out) {
    const int channel_count = frame.ch_layout.nb_channels;
    if (channel_count <= 0 || frame.nb_samples < 0) {
        return false;
    }
    const auto channels = static_cast<std::size_t>(channel_count);
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        interleave<std::uint8_t>(frame, planar, channels, out, [](std::uint8_t v) { return (static_cast<float>(v) - 128.0f) / 128.0f; });
        return true;
    case AV_SAMPLE_FMT_S16:
        interleave<std::int16_t>(frame, planar, channels, out, [](std::int16_t v) { return static_cast<float>(v) * (1.0f / 32768.0f); });
        return true;
    case AV_SAMPLE_FMT_S32:
        interleave<std::int32_t>(frame, planar, channels, out, [](std::int32_t v) { return static_cast<float>(static_cast<double>(v) * (1.0 / 2147483648.0)); });
        return true;
    case AV_SAMPLE_FMT_S64:
        interleave<std::int64_t>(frame, planar, channels, out, [](std::int64_t v) { return static_cast<float>(static_cast<double>(v) * (1.0 / 9223372036854775808.0)); });
        return true;
    case AV_SAMPLE_FMT_FLT:
        interleave<float>(frame, planar, channels, out, [](float v) { return v; });
        return true;
    case AV_SAMPLE_FMT_DBL:
        interleave<double>(frame, planar, channels, out, [](double v) { return static_cast<float>(v); });
        return true;
    default:
        return false;
    }
}

core::expected<core::UniqueFd, AudioReaderError> open_regular_file(const std::filesystem::path& path) {
    auto opened = core::open_regular_file(path);
    if (!opened) {
        return core::unexpected(opened.error().kind == core::FileReadFailure::Kind::NotRegular ? AudioReaderError::NotAFile
                                                                                               : AudioReaderError::OpenFailed);
    }
    core::UniqueFd fd = std::move(opened->fd);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return core::unexpected(AudioReaderError::OpenFailed);
    }
    return fd;
}

core::expected<ProbedSource, AudioReaderError> probe_framework_file(const std::filesystem::path& path) {
    route_framework_log();
    auto file = open_regular_file(path);
    if (!file) {
        return core::unexpected(file.error());
    }
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(io_buffer_size));
    void* opaque = reinterpret_cast<void*>(static_cast<std::intptr_t>(file->get()));
    AVIOContext* io = buffer ? avio_alloc_context(buffer, io_buffer_size, 0, opaque, read_file, nullptr, seek_file) : nullptr;
    if (io == nullptr) {
        av_free(buffer);
        return core::unexpected(AudioReaderError::OpenFailed);
    }
    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr) {
        av_freep(&io->buffer);
        avio_context_free(&io);
        return core::unexpected(AudioReaderError::OpenFailed);
    }
    context->pb = io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->format_whitelist = av_strdup(container_whitelist);
    context->protocol_whitelist = av_strdup("file");  // a container may not pull in other sources
    // A 16-bit WAV stream is probed again, packet by packet, for other codecs hidden behind its
    // PCM header: up to 32 packets through every demuxer FFmpeg has, about 10 ms per file. The
    // decoder is fixed from the header before the first read, so that verdict changes nothing
    // here; one packet bounds the work.
    context->max_probe_packets = 1;
    // The path gives the probe its extension hint; the bytes come from our own stream.
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {  // frees the context
        av_freep(&io->buffer);
        avio_context_free(&io);
        return core::unexpected(AudioReaderError::Unsupported);
    }
    int chosen = -1;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* params = context->streams[i]->codecpar;
        if (chosen < 0 && params->codec_type == AVMEDIA_TYPE_AUDIO && params->codec_id != AV_CODEC_ID_NONE) {
            chosen = static_cast<int>(i);
        } else {
            context->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    if (chosen < 0) {
        avformat_close_input(&context);
        av_freep(&io->buffer);
        avio_context_free(&io);
        return core::unexpected(AudioReaderError::NoAudioTrack);
    }
    auto reader = std::make_unique<FrameworkReader>(std::move(*file), io, context, chosen);
    const AVCodecParameters* params = context->streams[chosen]->codecpar;
    const AVCodec* codec = codec_is_playable(params->codec_id) ? avcodec_find_decoder(params->codec_id) : nullptr;
    AVCodecContext* codec_context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (codec_context == nullptr) {
        return core::unexpected(AudioReaderError::Unsupported);
    }
    auto decoder = std::make_unique<FrameworkDecoder>(codec_context);
    codec_context->thread_count = 1;  // one feeder thread decodes many tracks; no threads per track
    // Damage FFmpeg tells of only when asked, and then only in its log (damage_seen): a FLAC frame
    // whose checksum fails, and an MP3 granule whose data does not fit its stated length (which
    // it also silences). Otherwise both decode as they are, the MP3 one to bursts far louder than
    // the file.
    if (params->codec_id == AV_CODEC_ID_FLAC) {
        codec_context->err_recognition |= AV_EF_CRCCHECK;
    } else if (params->codec_id == AV_CODEC_ID_MP3) {
        codec_context->err_recognition |= AV_EF_BUFFER;
    }
    if (avcodec_parameters_to_context(codec_context, params) < 0 || avcodec_open2(codec_context, codec, nullptr) < 0) {
        return core::unexpected(AudioReaderError::Unsupported);
    }
    return ProbedSource{std::move(reader), std::move(decoder)};
}

}  // namespace tolvane::engine::playback
