#pragma once
// The audio host layer: output devices and output streams behind one interface, one small file
// per backend, chosen by host kind.
//
//   - PulseAudio sinks (also served by PipeWire) appear as the host "WASAPI"; a device's id is the
//     sink's name, so the engine's id text "wasapi:" + name survives restarts.
//   - VirtualAudioHost (platform/testing/virtual_audio_host.hpp) is the test double: devices on a clock
//     the test drives, rendering into memory, that can be told to fail, hang, stall or vanish.
//
// A stream calls its data callback on a thread of the backend with an interleaved buffer of the
// stream's sample format and the two instants the mixer needs (when the callback ran, when the
// buffer's first frame will be heard), both on the backend's monotonic stream clock.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.hpp"

namespace platform::audio {

// Numbered as the device I/O layer numbers them; 12..14 exist only to be refused.
enum class SampleFormat : std::uint8_t {
    I8 = 0, I16 = 1, I24 = 2, I32 = 3, I64 = 4, U8 = 5, U16 = 6, U24 = 7, U32 = 8, U64 = 9,
    F32 = 10, F64 = 11, DsdU8 = 12, DsdU16 = 13, DsdU32 = 14,
};

// "I8", ..., "F64", "DsdU8", "DsdU16", "DsdU32".
std::string_view sample_format_name(SampleFormat format) noexcept;
// Bytes of one sample in a device buffer (I24/U24 sit in 4-byte slots); 0 for the DSD formats.
std::size_t sample_format_bytes(SampleFormat format) noexcept;

struct BufferSizeRange {
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    friend bool operator==(const BufferSizeRange&, const BufferSizeRange&) = default;
};

// One supported output configuration range of a device, in the order the backend lists them.
struct SupportedConfigRange {
    std::optional<BufferSizeRange> buffer_size;  // none: unknown
    std::uint32_t min_sample_rate = 0;
    std::uint32_t max_sample_rate = 0;
    std::uint16_t channels = 0;
    SampleFormat sample_format = SampleFormat::F32;
    friend bool operator==(const SupportedConfigRange&, const SupportedConfigRange&) = default;
};

struct StreamConfig {
    std::uint16_t channels = 2;
    std::uint32_t sample_rate = 48000;
    std::optional<std::uint32_t> buffer_frames;  // none: the backend's default size
    SampleFormat sample_format = SampleFormat::F32;
};

// An instant on the backend's stream clock.
struct StreamInstant {
    std::uint64_t secs = 0;
    std::uint32_t nanos = 0;
};

struct CallbackTimes {
    StreamInstant callback;  // when the backend invoked the callback
    StreamInstant playback;  // when the buffer's first frame will be played
};

// data: `samples` interleaved samples (frames x channels) of `format`, to be filled completely.
using DataCallback = std::function<void(void* data, std::size_t samples, SampleFormat format, const CallbackTimes& times)>;
// Receives the backend's description of a stream failure (a device that went away, a server
// that died, ...). May run on another thread than the data callback.
using ErrorCallback = std::function<void(std::string_view error)>;

class OutputStream {
public:
    virtual ~OutputStream() = default;  // stops the callbacks before it returns
    virtual core::expected<void, std::string> play() = 0;
    virtual core::expected<void, std::string> pause() = 0;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // The backend's stable id of the device (PulseAudio: the sink name).
    virtual core::expected<std::string, std::string> id() const = 0;
    virtual core::expected<std::string, std::string> name() const = 0;
    // The adapter or driver the device belongs to, as the sound server reports it; none when it
    // reports nothing.
    virtual std::optional<std::string> driver() const { return std::nullopt; }
    virtual core::expected<std::vector<SupportedConfigRange>, std::string> supported_output_configs() const = 0;
    virtual core::expected<std::unique_ptr<OutputStream>, std::string> build_output_stream(
        const StreamConfig& config, DataCallback data, ErrorCallback error) = 0;
};

// An input device (PulseAudio: a source) as the device tables list it.
struct InputDeviceInfo {
    std::string id;    // the backend's stable id (PulseAudio: the source name)
    std::string name;  // shown to the user
    std::uint16_t channels = 0;
    bool monitor = false;  // it records an output (PulseAudio's sink monitors)
    std::optional<std::string> driver;  // the adapter or driver, when the server reports one
    friend bool operator==(const InputDeviceInfo&, const InputDeviceInfo&) = default;
};

// data: `samples` interleaved captured samples (frames x channels) of `format`, read-only.
using InputDataCallback =
    std::function<void(const void* data, std::size_t samples, SampleFormat format, const CallbackTimes& times)>;

class InputStream {
public:
    virtual ~InputStream() = default;  // stops the callbacks before it returns
    virtual core::expected<void, std::string> play() = 0;
};

// An input device on which streams can be opened (PulseAudio: a source, a sink's monitor
// included; JACK: a server's physical capture ports).
class AudioInputDevice {
public:
    virtual ~AudioInputDevice() = default;
    virtual core::expected<std::string, std::string> id() const = 0;
    // The device's own channel count, rate and sample format; `buffer_frames` is none.
    virtual core::expected<StreamConfig, std::string> default_input_config() const = 0;
    virtual core::expected<std::vector<SupportedConfigRange>, std::string> supported_input_configs() const = 0;
    // A stream at `config` (`buffer_frames` none: the backend's default size), not yet playing.
    virtual core::expected<std::unique_ptr<InputStream>, std::string> build_input_stream(const StreamConfig& config,
                                                                                         InputDataCallback data,
                                                                                         ErrorCallback error) = 0;
};

class AudioHost {
public:
    virtual ~AudioHost() = default;
    // "WASAPI" or "ASIO": the host kind the rest of the program names devices by.
    virtual std::string_view name() const = 0;
    virtual core::expected<std::vector<std::unique_ptr<AudioDevice>>, std::string> output_devices() = 0;
    // None when the host has no default output device.
    virtual std::unique_ptr<AudioDevice> default_output_device() = 0;
    // The input devices; a host without inputs lists none.
    virtual core::expected<std::vector<InputDeviceInfo>, std::string> input_devices() {
        return std::vector<InputDeviceInfo>{};
    }
    // The id of the default input device; none when there is none.
    virtual core::expected<std::optional<std::string>, std::string> default_input_id() { return std::nullopt; }
    // The input devices as streams are opened on them, in the order of `input_devices`.
    virtual core::expected<std::vector<std::unique_ptr<AudioInputDevice>>, std::string> capture_devices() {
        return std::vector<std::unique_ptr<AudioInputDevice>>{};
    }
};

using AudioHostList = std::vector<std::shared_ptr<AudioHost>>;

// The hosts of this machine: the PulseAudio host ("WASAPI") and the JACK host ("ASIO").
AudioHostList system_audio_hosts();

// The PulseAudio host; `server` as libpulse takes it (empty: the default server).
std::shared_ptr<AudioHost> make_pulse_audio_host(std::string server = {});

// The JACK host ("ASIO"): one device per JACK server of this user that is running, found by its
// socket in `socket_folder`; device id and name are the server's name. Never starts a server.
std::shared_ptr<AudioHost> make_jack_audio_host(std::string socket_folder = "/dev/shm");

}  // namespace platform::audio
