// The input side of the PulseAudio backend: sources (a sink's monitor is one) are the input
// devices of the host "WASAPI", identified by their source name. A record stream has its own
// connection and main loop, whose thread runs the data callback with each fragment the server
// delivers, in place (no copy).
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <utility>

#include "platform/audio_host.hpp"
#include "../pulse/pulse_call.hpp"
#include "pulse_connection.hpp"

namespace platform::audio::pulse {
namespace {

struct SourceInfo {
    std::string name;
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
};

// Fragments of this many milliseconds when the caller leaves the buffer size to the backend: the
// server's own default for record streams is about two seconds, far too bursty for a reader
// that watches for silence.
constexpr std::uint32_t default_fragment_ms = 20;

class PulseCaptureStream : public InputStream, private StreamCore {
public:
    static core::expected<std::unique_ptr<InputStream>, std::string> build(const std::string& server,
                                                                           const std::string& source,
                                                                           const StreamConfig& config,
                                                                           InputDataCallback data, ErrorCallback error) {
        const auto format = pulse_format(config.sample_format);
        if (!format) return core::unexpected(std::string("sample format not supported by PulseAudio"));
        if (config.buffer_frames && *config.buffer_frames == 0) {
            return core::unexpected(std::string("a buffer of 0 frames is not supported"));
        }
        auto stream = std::unique_ptr<PulseCaptureStream>(new PulseCaptureStream());
        stream->data_ = std::move(data);
        stream->format_ = config.sample_format;

        pa_sample_spec spec{*format, config.sample_rate, static_cast<std::uint8_t>(config.channels)};
        const std::size_t frame_bytes = sample_format_bytes(config.sample_format) * config.channels;
        const std::uint32_t frames = config.buffer_frames.value_or(config.sample_rate * default_fragment_ms / 1000);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(-1);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(std::max<std::size_t>(frames, 1) * frame_bytes);
        auto opened = stream->open(server, spec, "tolvane input", std::move(error), [&](pa_stream* s) {
            pa_stream_set_read_callback(s, &PulseCaptureStream::on_read, stream.get());
            // DONT_MOVE: a stream whose source goes away fails instead of being moved to another
            // source, which would feed a clock from the wrong signal.
            const auto flags =
                static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
            return pa_stream_connect_record(s, source.c_str(), &attr, flags);
        });
        if (!opened) return core::unexpected(opened.error());
        return std::unique_ptr<InputStream>(std::move(stream));
    }

    ~PulseCaptureStream() override { close(); }

    core::expected<void, std::string> play() override { return cork(false); }

private:
    PulseCaptureStream() = default;

    // Runs on the main-loop thread: one data callback per fragment; holes (lost data) are dropped.
    static void on_read(pa_stream* s, std::size_t, void* self) {
        auto* stream = static_cast<PulseCaptureStream*>(self);
        const std::size_t sample_bytes = sample_format_bytes(stream->format_);
        while (pa_stream_readable_size(s) > 0) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
            if (data != nullptr) {
                const StreamInstant now = monotonic_now();
                stream->data_(data, bytes / sample_bytes, stream->format_, CallbackTimes{now, now});
            }
            pa_stream_drop(s);
        }
    }

    InputDataCallback data_;
    SampleFormat format_ = SampleFormat::F32;
};

class PulseSource : public AudioInputDevice {
public:
    PulseSource(std::string server, SourceInfo info) : server_(std::move(server)), info_(std::move(info)) {}

    core::expected<std::string, std::string> id() const override { return info_.name; }

    core::expected<StreamConfig, std::string> default_input_config() const override {
        return StreamConfig{info_.channels, info_.rate, std::nullopt, SampleFormat::F32};
    }

    // The server converts formats and rates, as for sinks: every format it takes at any rate, with
    // the source's own channel count; F32 first.
    core::expected<std::vector<SupportedConfigRange>, std::string> supported_input_configs() const override {
        std::vector<SupportedConfigRange> ranges;
        for (auto format : {SampleFormat::F32, SampleFormat::I32, SampleFormat::I24, SampleFormat::I16, SampleFormat::U8}) {
            ranges.push_back({std::nullopt, 8000, 192000, info_.channels, format});
        }
        return ranges;
    }

    core::expected<std::unique_ptr<InputStream>, std::string> build_input_stream(const StreamConfig& config,
                                                                                 InputDataCallback data,
                                                                                 ErrorCallback error) override {
        return PulseCaptureStream::build(server_, info_.name, config, std::move(data), std::move(error));
    }

private:
    std::string server_;
    SourceInfo info_;
};

}  // namespace

core::expected<std::vector<std::unique_ptr<AudioInputDevice>>, std::string> capture_devices(const std::string& server) {
    CallConnection connection;
    if (auto opened = connection.open(server, "tolvane"); !opened) return core::unexpected(opened.error());
    std::vector<SourceInfo> sources;
    auto listed = connection.wait(pa_context_get_source_info_list(
        connection.context(),
        [](pa_context*, const pa_source_info* info, int eol, void* user) {
            if (eol != 0 || info == nullptr) return;
            static_cast<std::vector<SourceInfo>*>(user)->push_back(
                {info->name ? info->name : "", info->sample_spec.rate, info->sample_spec.channels});
        },
        &sources));
    if (!listed) return core::unexpected(listed.error());
    std::vector<std::unique_ptr<AudioInputDevice>> devices;
    for (auto& source : sources) devices.push_back(std::make_unique<PulseSource>(server, std::move(source)));
    return devices;
}

}  // namespace platform::audio::pulse
