#pragma once
// VirtualAudioHost: the test double of the audio host layer. Its devices run on a clock that the
// test drives: each render() is one callback of the device's stream, into memory the test reads.
// A device can be told to fail any step of an open (id, configuration list, fixed or default
// buffer size, play, pause), to hang inside the stream build until released, to stall (the test
// simply stops rendering), or to vanish (it leaves the device list and its stream reports an
// error). Its input devices deliver the buffers the test hands them (capture()), and can fail
// any step of an open, report a stream error or go away.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_host.hpp"
#include "platform/queued_output.hpp"

namespace platform::audio {

struct VirtualDeviceSpec {
    std::string id;
    std::string name;
    std::vector<SupportedConfigRange> configs;
};

class VirtualOutputStream;

// The shared state of one virtual device, held by the host and by the test.
class VirtualDevice {
public:
    explicit VirtualDevice(VirtualDeviceSpec spec) : spec_(std::move(spec)) {}

    const VirtualDeviceSpec& spec() const noexcept { return spec_; }

    // Failure knobs (set before the open they should affect). An error text makes the step fail.
    std::optional<std::string> fail_id;
    std::optional<std::string> fail_name;
    std::optional<std::string> fail_configs;
    std::optional<std::string> refuse_fixed_buffer;    // build with a fixed buffer size fails
    std::optional<std::string> refuse_default_buffer;  // build with the driver default fails
    std::optional<std::string> fail_play;
    std::optional<std::string> fail_pause;

    // The next stream build blocks until release_hang() (a driver that hangs in its open).
    void hang_next_build();
    void release_hang();

    // What the streams of this device were built with, in order (including refused attempts).
    std::vector<StreamConfig> build_attempts() const;
    bool has_stream() const;
    bool playing() const;
    // The config of the live stream (requires has_stream()).
    StreamConfig stream_config() const;
    // Buffers the stream's default size renders when render() is given no frame count.
    std::uint32_t default_buffer_frames = 512;

    // One callback of the live, playing stream: `frames` frames into `buffer` (samples = frames x
    // channels of the stream's format). Times default to the device's own clock, which starts at
    // 0 and advances by frames / rate per call; latency is the playback instant minus the call.
    // Returns false (and writes nothing) when there is no playing stream.
    bool render_into(void* buffer, std::size_t frames);
    bool render_into(void* buffer, std::size_t frames, const CallbackTimes& times);
    // render_into a new buffer of the stream's format; empty when not playing.
    std::vector<std::byte> render(std::size_t frames);
    std::uint64_t latency_ns = 0;
    // A device that keeps output queued ahead: a drop of its queued silence leaves this latency,
    // which its later callbacks report too. Unset, a drop keeps the queue.
    std::optional<std::uint64_t> latency_after_drop_ns;
    int drops = 0;  // queues dropped

    // The stream reports an error through its error callback.
    void report_error(std::string_view text);

private:
    friend class VirtualAudioHost;
    friend class VirtualOutputStream;
    friend class VirtualAudioDeviceHandle;

    VirtualDeviceSpec spec_;
    mutable std::mutex mutex_;
    std::condition_variable hang_cv_;
    bool hang_next_ = false;
    bool hanging_ = false;
    bool vanished_ = false;
    std::vector<StreamConfig> attempts_;
    VirtualOutputStream* stream_ = nullptr;
    std::uint64_t clock_ns_ = 0;
};

struct VirtualInputSpec {
    std::string id;
    std::string name;
    StreamConfig default_config;             // its `buffer_frames` is ignored
    std::vector<SupportedConfigRange> configs;  // the supported input configurations
};

class VirtualInputStream;

// The shared state of one virtual input device: the test delivers each captured buffer itself
// (capture()), so silence is simply not calling it and a stall is stopping to.
class VirtualInputDevice {
public:
    explicit VirtualInputDevice(VirtualInputSpec spec) : spec_(std::move(spec)) {}

    const VirtualInputSpec& spec() const noexcept { return spec_; }

    // Failure knobs (set before the open they should affect). An error text makes the step fail.
    std::optional<std::string> fail_default_config;
    std::optional<std::string> fail_configs;
    std::optional<std::string> fail_build;
    std::optional<std::string> fail_play;

    // What the streams of this device were built with, in order (including refused attempts).
    std::vector<StreamConfig> build_attempts() const;
    bool has_stream() const;
    bool playing() const;
    // The config of the live stream (requires has_stream()).
    StreamConfig stream_config() const;

    // One data callback of the live, playing stream with `samples` interleaved samples, in the
    // stream's format or (to hand it a buffer it cannot read) another. Returns false when there
    // is no playing stream.
    bool capture(const void* data, std::size_t samples);
    bool capture(const void* data, std::size_t samples, SampleFormat format);
    // The stream reports an error through its error callback.
    void report_error(std::string_view text);

private:
    friend class VirtualAudioHost;
    friend class VirtualInputStream;
    friend class VirtualInputDeviceHandle;

    VirtualInputSpec spec_;
    mutable std::mutex mutex_;
    std::vector<StreamConfig> attempts_;
    VirtualInputStream* stream_ = nullptr;
    std::uint64_t clock_ns_ = 0;
};

class VirtualAudioHost : public AudioHost {
public:
    explicit VirtualAudioHost(std::string name) : name_(std::move(name)) {}

    std::shared_ptr<VirtualDevice> add_device(VirtualDeviceSpec spec);
    void set_default_device(std::string id);
    // The device leaves the list; its stream (if any) reports "device no longer available".
    void vanish(const std::string& id);
    std::optional<std::string> fail_enumeration;

    std::shared_ptr<VirtualInputDevice> add_input(VirtualInputSpec spec);
    // The input leaves the list; its stream (if any) reports "device no longer available".
    void remove_input(const std::string& id);
    std::optional<std::string> fail_input_enumeration;

    std::string_view name() const override { return name_; }
    core::expected<std::vector<std::unique_ptr<AudioDevice>>, std::string> output_devices() override;
    std::unique_ptr<AudioDevice> default_output_device() override;
    core::expected<std::vector<InputDeviceInfo>, std::string> input_devices() override;
    core::expected<std::vector<std::unique_ptr<AudioInputDevice>>, std::string> capture_devices() override;

private:
    std::string name_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<VirtualDevice>> devices_;
    std::string default_id_;
    std::vector<std::shared_ptr<VirtualInputDevice>> inputs_;
};

}  // namespace platform::audio
