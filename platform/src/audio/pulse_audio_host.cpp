// The PulseAudio backend (also served by PipeWire's PulseAudio server): sinks are the output
// devices of the host "WASAPI", identified by their sink name, which stays the same across
// restarts. Every stream has its own connection and threaded main loop; the loop's thread is the
// stream thread that runs the data callback.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <utility>

#include "platform/audio_host.hpp"
#include "platform/pulse_playback_buffer.hpp"
#include "platform/queued_output.hpp"
#include "platform/stream_underruns.hpp"
#include "../pulse/pulse_call.hpp"
#include "pulse_connection.hpp"

namespace platform::audio {
namespace {

using pulse::Connection;
using pulse::monotonic_now;
using pulse::pulse_format;

std::uint64_t nanos_of(StreamInstant instant) { return instant.secs * 1'000'000'000u + instant.nanos; }

struct SinkInfo {
    std::string name;
    std::string description;
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    std::optional<std::string> driver;
};

// The adapter a sink or source belongs to: the card's product name when the server knows the
// hardware, else the module that made the device (a null sink's "module-null-sink.c").
std::optional<std::string> adapter_name(const pa_proplist* properties, const char* driver) {
    for (const char* key : {PA_PROP_DEVICE_PRODUCT_NAME, "alsa.card_name"}) {
        const char* value = properties != nullptr ? pa_proplist_gets(properties, key) : nullptr;
        if (value != nullptr && *value != '\0') return std::string(value);
    }
    if (driver != nullptr && *driver != '\0') return std::string(driver);
    return std::nullopt;
}

class PulseStream : public OutputStream, public QueuedOutput, public StreamUnderruns, private pulse::StreamCore {
public:
    static core::expected<std::unique_ptr<OutputStream>, std::string> build(const std::string& server,
                                                                            const std::string& sink,
                                                                            const StreamConfig& config,
                                                                            DataCallback data, ErrorCallback error) {
        const auto format = pulse_format(config.sample_format);
        if (!format) return core::unexpected(std::string("sample format not supported by PulseAudio"));
        if (config.buffer_frames && *config.buffer_frames == 0) {
            return core::unexpected(std::string("a buffer of 0 frames is not supported"));
        }
        auto stream = std::unique_ptr<PulseStream>(new PulseStream());
        stream->data_ = std::move(data);
        stream->format_ = config.sample_format;
        stream->frame_bytes_ = sample_format_bytes(config.sample_format) * config.channels;
        stream->chunk_frames_ = config.buffer_frames.value_or(1024);
        stream->rate_ = config.sample_rate;

        pa_sample_spec spec{*format, config.sample_rate, static_cast<std::uint8_t>(config.channels)};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        if (config.buffer_frames) {
            const auto buffer = playback_buffer(*config.buffer_frames, stream->frame_bytes_);
            attr.tlength = buffer.tlength;
            attr.minreq = buffer.minreq;
        } else {
            attr.tlength = static_cast<std::uint32_t>(-1);
            attr.minreq = static_cast<std::uint32_t>(-1);
        }
        auto opened = stream->open(server, spec, "tolvane output", std::move(error), [&](pa_stream* s) {
            pa_stream_set_write_callback(s, &PulseStream::on_write, stream.get());
            pa_stream_set_underflow_callback(s, &PulseStream::on_underflow, stream.get());
            pa_stream_set_started_callback(s, &PulseStream::on_started, stream.get());
            // DONT_MOVE: a stream whose sink goes away fails (as an endpoint stream does) instead
            // of being moved to another sink behind the show's back.
            const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE |
                                                              PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                                              PA_STREAM_INTERPOLATE_TIMING);
            return pa_stream_connect_playback(s, sink.c_str(), &attr, flags, nullptr, nullptr);
        });
        if (!opened) return core::unexpected(opened.error());
        {
            pa_threaded_mainloop_lock(stream->connection_->loop());
            if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream->stream_)) stream->tlength_ = granted->tlength;
            pa_threaded_mainloop_unlock(stream->connection_->loop());
        }
        if (stream->tlength_ == 0) stream->tlength_ = static_cast<std::size_t>(-1);  // unknown: never dropped
        return std::unique_ptr<OutputStream>(std::move(stream));
    }

    ~PulseStream() override { close(); }

    core::expected<void, std::string> play() override { return cork(false); }
    core::expected<void, std::string> pause() override { return cork(true); }

    // When what the server holds was all written as silence, drop it: the server asks at once for
    // a whole buffer again, which the next callbacks fill with what was just started. Only the
    // request is sent; its answer is not waited for. What is left of the latency is the sink's own
    // buffer (and the way to the server), read before the flush makes the timing stale.
    std::optional<std::uint64_t> drop_queued_silence() override {
        if (stream_ == nullptr) return std::nullopt;
        std::optional<std::uint64_t> left;
        pa_threaded_mainloop_lock(connection_->loop());
        const pa_timing_info* timing = pa_stream_get_state(stream_) == PA_STREAM_READY ? pa_stream_get_timing_info(stream_) : nullptr;
        if (silent_bytes_ >= tlength_ && timing != nullptr) {
            left = (timing->sink_usec + timing->transport_usec) * 1000u;
            if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(op);
            silent_bytes_ = 0;
            dropped_ = true;
        }
        pa_threaded_mainloop_unlock(connection_->loop());
        return left;
    }

    // Acquire: a gap's length is added before its count, so one read after this holds it.
    std::uint64_t underruns() const noexcept override { return underruns_.load(std::memory_order_acquire); }
    std::uint64_t underruns_in_silence() const noexcept override {
        return underruns_in_silence_.load(std::memory_order_relaxed);
    }
    std::uint64_t gap_nanos_in_sound() const noexcept override {
        return gap_nanos_in_sound_.load(std::memory_order_relaxed);
    }

private:
    PulseStream() = default;

    // The chunks written last, under the loop lock: where each ended (in bytes written since the
    // stream was built), its length, whether it held sound, when it was written and when its last
    // frame was to be heard (on the stream clock). Many more than a queue's worth.
    struct WrittenChunk {
        std::uint64_t end = 0;
        std::uint64_t bytes = 0;
        bool sound = false;
        std::uint64_t written_ns = 0;
        std::uint64_t heard_until_ns = 0;
    };

    // Runs on the main-loop thread: the server played silence for want of what the stream writes,
    // until it tells the stream that it plays again (on_started). Both notices may reach a thread
    // that was held up only when it runs again, one right after the other, so the gap's length is
    // read from the chunks written around it instead of from when the notices came.
    static void on_underflow(pa_stream* s, void* self) {
        auto* stream = static_cast<PulseStream*>(self);
        const std::optional<std::uint64_t> before = stream->bytes_before_gap(s);
        stream->gap_ = Gap{before, stream->ran_out_in_silence(s, before)};
    }

    // Runs on the main-loop thread: playback began, at the start or after a gap, which then ends.
    static void on_started(pa_stream*, void* self) {
        auto* stream = static_cast<PulseStream*>(self);
        if (!stream->gap_) return;
        const Gap gap = *std::exchange(stream->gap_, std::nullopt);
        if (gap.in_silence) {
            stream->underruns_in_silence_.fetch_add(1, std::memory_order_relaxed);
        } else if (gap.before) {
            stream->gap_nanos_in_sound_.fetch_add(stream->gap_nanos(*gap.before), std::memory_order_relaxed);
        }
        stream->underruns_.fetch_add(1, std::memory_order_release);
    }

    // Where the server ran out, in bytes the stream had written before it. The server tells the
    // stream index at which it ran out; the stream's own write index, less that, is what was
    // written since. None when the timing is unknown or the index out of what was written.
    std::optional<std::uint64_t> bytes_before_gap(pa_stream* s) const {
        const pa_timing_info* timing = pa_stream_get_timing_info(s);
        const std::int64_t at = pa_stream_get_underflow_index(s);
        if (timing == nullptr || at < 0 || timing->write_index_corrupt != 0) return std::nullopt;
        const std::int64_t since = timing->write_index - at;
        if (since < 0 || static_cast<std::uint64_t>(since) > written_bytes_) return std::nullopt;
        return written_bytes_ - static_cast<std::uint64_t>(since);
    }

    // Whether the server ran out where what the stream had written before was silence, which
    // `before` places among the chunks written. A drop of queued silence leaves the write index
    // unknown until the next timing update, a few milliseconds: a gap then is the drop's refill
    // coming late, after the silence it dropped. Unknown otherwise: not silence.
    bool ran_out_in_silence(pa_stream* s, std::optional<std::uint64_t> before) const {
        const pa_timing_info* timing = pa_stream_get_timing_info(s);
        if (timing != nullptr && pa_stream_get_underflow_index(s) >= 0 && timing->write_index_corrupt != 0) return dropped_;
        if (!before) return false;
        if (*before == 0) return true;  // nothing written yet
        const WrittenChunk* last = chunk_holding(*before);
        return last != nullptr && !last->sound;
    }

    // The chunk that holds the byte before `position`, among those still remembered; none else.
    const WrittenChunk* chunk_holding(std::uint64_t position) const {
        for (std::size_t back = 1; back <= std::min(next_chunk_, written_.size()); ++back) {
            const WrittenChunk& chunk = written_[(next_chunk_ - back) % written_.size()];
            if (chunk.end - chunk.bytes < position && position <= chunk.end) return &chunk;
        }
        return nullptr;
    }

    // How long the sink went without the stream's sound at a gap after `before` bytes: from when
    // the last chunk before it was to have been heard out to when the first one after it was
    // written. 0 when either chunk is no longer remembered.
    std::uint64_t gap_nanos(std::uint64_t before) const {
        const WrittenChunk* last = chunk_holding(before);
        const WrittenChunk* next = chunk_holding(before + 1);
        if (last == nullptr || next == nullptr || next == last) return 0;
        return next->written_ns > last->heard_until_ns ? next->written_ns - last->heard_until_ns : 0;
    }

    // Runs on the main-loop thread: fills what the server asks for in chunks of the stream's
    // buffer size, each one data callback.
    static void on_write(pa_stream* s, std::size_t nbytes, void* self) {
        auto* stream = static_cast<PulseStream*>(self);
        while (nbytes >= stream->frame_bytes_) {
            std::size_t bytes = std::min(nbytes, stream->chunk_frames_ * stream->frame_bytes_);
            void* data = nullptr;
            if (pa_stream_begin_write(s, &data, &bytes) < 0 || data == nullptr) return;
            bytes -= bytes % stream->frame_bytes_;
            if (bytes == 0) {
                pa_stream_cancel_write(s);
                return;
            }
            CallbackTimes times;
            times.callback = monotonic_now();
            times.playback = times.callback;
            pa_usec_t latency = 0;
            int negative = 0;
            if (pa_stream_get_latency(s, &latency, &negative) == 0 && negative == 0) {
                const std::uint64_t ns = times.callback.nanos + latency * 1000u;
                times.playback.secs = times.callback.secs + ns / 1'000'000'000u;
                times.playback.nanos = static_cast<std::uint32_t>(ns % 1'000'000'000u);
            }
            stream->data_(data, bytes / sample_format_bytes(stream->format_), stream->format_, times);
            const auto* first = static_cast<const unsigned char*>(data);
            const bool silent = std::all_of(first, first + bytes, [](unsigned char b) { return b == 0; });
            stream->silent_bytes_ = silent ? stream->silent_bytes_ + bytes : 0;
            if (pa_stream_write(s, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
            stream->written_bytes_ += bytes;
            const std::uint64_t heard_until = nanos_of(times.playback) + bytes / stream->frame_bytes_ * 1'000'000'000u /
                                                                             std::max<std::uint32_t>(stream->rate_, 1);
            stream->written_[stream->next_chunk_++ % stream->written_.size()] = {
                stream->written_bytes_, bytes, !silent, nanos_of(monotonic_now()), heard_until};
            nbytes -= bytes;
        }
    }

    DataCallback data_;
    // Bytes written since the last buffer with sound, under the loop lock. Silence is all zero
    // bytes; U8's is 0x80, so a U8 stream never drops anything.
    std::size_t silent_bytes_ = 0;
    std::size_t tlength_ = 0;  // the server's buffer for the stream, once it is ready
    std::array<WrittenChunk, 64> written_{};
    std::size_t next_chunk_ = 0;
    std::uint64_t written_bytes_ = 0;
    bool dropped_ = false;  // queued silence was ever dropped
    // The gap the server is in, under the loop lock: where it began and whether in silence.
    struct Gap {
        std::optional<std::uint64_t> before;
        bool in_silence = false;
    };
    std::optional<Gap> gap_;
    std::atomic<std::uint64_t> underruns_{0};
    std::atomic<std::uint64_t> underruns_in_silence_{0};
    std::atomic<std::uint64_t> gap_nanos_in_sound_{0};
    SampleFormat format_ = SampleFormat::F32;
    std::size_t frame_bytes_ = 0;
    std::size_t chunk_frames_ = 1024;
    std::uint32_t rate_ = 48000;
};

class PulseSink : public AudioDevice {
public:
    PulseSink(std::string server, SinkInfo info) : server_(std::move(server)), info_(std::move(info)) {}

    core::expected<std::string, std::string> id() const override { return info_.name; }
    core::expected<std::string, std::string> name() const override { return info_.description; }
    std::optional<std::string> driver() const override { return info_.driver; }

    // The server converts formats and rates, so every format it takes is offered at any rate it
    // accepts, with the sink's own channel count; F32 first.
    core::expected<std::vector<SupportedConfigRange>, std::string> supported_output_configs() const override {
        std::vector<SupportedConfigRange> ranges;
        for (auto format : {SampleFormat::F32, SampleFormat::I32, SampleFormat::I24, SampleFormat::I16, SampleFormat::U8}) {
            ranges.push_back({std::nullopt, 8000, 192000, info_.channels, format});
        }
        return ranges;
    }

    core::expected<std::unique_ptr<OutputStream>, std::string> build_output_stream(const StreamConfig& config,
                                                                                   DataCallback data,
                                                                                   ErrorCallback error) override {
        return PulseStream::build(server_, info_.name, config, std::move(data), std::move(error));
    }

private:
    std::string server_;
    SinkInfo info_;
};

class PulseHost : public AudioHost {
public:
    explicit PulseHost(std::string server) : server_(std::move(server)) {}

    std::string_view name() const override { return "WASAPI"; }

    core::expected<std::vector<std::unique_ptr<AudioDevice>>, std::string> output_devices() override {
        auto sinks = list_sinks();
        if (!sinks) return core::unexpected(sinks.error());
        std::vector<std::unique_ptr<AudioDevice>> devices;
        for (auto& sink : sinks->sinks) devices.push_back(std::make_unique<PulseSink>(server_, std::move(sink)));
        return devices;
    }

    std::unique_ptr<AudioDevice> default_output_device() override {
        auto sinks = list_sinks();
        if (!sinks || sinks->default_name.empty()) return nullptr;
        for (auto& sink : sinks->sinks) {
            if (sink.name == sinks->default_name) return std::make_unique<PulseSink>(server_, std::move(sink));
        }
        return nullptr;
    }

    core::expected<std::vector<InputDeviceInfo>, std::string> input_devices() override {
        pulse::CallConnection connection;
        if (auto opened = connection.open(server_, "tolvane"); !opened) return core::unexpected(opened.error());
        std::vector<InputDeviceInfo> sources;
        auto listed = connection.wait(pa_context_get_source_info_list(
            connection.context(),
            [](pa_context*, const pa_source_info* info, int eol, void* user) {
                if (eol != 0 || info == nullptr) return;
                static_cast<std::vector<InputDeviceInfo>*>(user)->push_back(
                    {info->name ? info->name : "", info->description ? info->description : "", info->sample_spec.channels,
                     info->monitor_of_sink != PA_INVALID_INDEX, adapter_name(info->proplist, info->driver)});
            },
            &sources));
        if (!listed) return core::unexpected(listed.error());
        return sources;
    }

    core::expected<std::vector<std::unique_ptr<AudioInputDevice>>, std::string> capture_devices() override {
        return pulse::capture_devices(server_);
    }

    core::expected<std::optional<std::string>, std::string> default_input_id() override {
        pulse::CallConnection connection;
        if (auto opened = connection.open(server_, "tolvane"); !opened) return core::unexpected(opened.error());
        auto info = server_info(connection);
        if (!info) return core::unexpected(info.error());
        if (info->default_source.empty()) return std::nullopt;
        return info->default_source;
    }

private:
    struct Listing {
        std::vector<SinkInfo> sinks;
        std::string default_name;
    };

    core::expected<Listing, std::string> list_sinks() {
        pulse::CallConnection connection;
        if (auto opened = connection.open(server_, "tolvane"); !opened) return core::unexpected(opened.error());
        Listing listing;
        auto listed = connection.wait(pa_context_get_sink_info_list(
            connection.context(),
            [](pa_context*, const pa_sink_info* info, int eol, void* user) {
                if (eol != 0 || info == nullptr) return;
                static_cast<std::vector<SinkInfo>*>(user)->push_back({info->name ? info->name : "",
                                                                       info->description ? info->description : "",
                                                                       info->sample_spec.rate, info->sample_spec.channels,
                                                                       adapter_name(info->proplist, info->driver)});
            },
            &listing.sinks));
        if (!listed) return core::unexpected(listed.error());
        if (auto info = server_info(connection)) listing.default_name = std::move(info->default_sink);
        return listing;
    }

    struct ServerDefaults {
        std::string default_sink;
        std::string default_source;
    };

    static core::expected<ServerDefaults, std::string> server_info(pulse::CallConnection& connection) {
        ServerDefaults defaults;
        auto answered = connection.wait(pa_context_get_server_info(
            connection.context(),
            [](pa_context*, const pa_server_info* info, void* user) {
                auto* d = static_cast<ServerDefaults*>(user);
                if (info != nullptr && info->default_sink_name != nullptr) d->default_sink = info->default_sink_name;
                if (info != nullptr && info->default_source_name != nullptr) d->default_source = info->default_source_name;
            },
            &defaults));
        if (!answered) return core::unexpected(answered.error());
        return defaults;
    }

    std::string server_;
};

}  // namespace

std::shared_ptr<AudioHost> make_pulse_audio_host(std::string server) {
    return std::make_shared<PulseHost>(std::move(server));
}

AudioHostList system_audio_hosts() { return {make_pulse_audio_host(), make_jack_audio_host()}; }

}  // namespace platform::audio
