#pragma once
// VirtualAudioHost: the test double of the audio host layer. Its devices run on a clock that the
// test drives: each render() is one callback of the device's stream, into memory the test reads.
// A device can be told to fail any step of an open (id, configuration list, fixed or default
// buffer size, play, pause), to hang inside the stream build until released, to stall (the test
// simply stops rendering), or to vanish (it leaves the device list and its stream reports an
// error). Its input devices deliver the buffers the test hands them (capture()), and can fail
// any step of an open, report a stream error or go away.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio_host.hpp"
#include "platform/queued_output.hpp"
#include "platform/stream_underruns.hpp"

namespace platform::audio {

// What a device reads of its live stream: how it was built and whether it plays.
template <class Data>
struct VirtualStreamState {
    StreamConfig config_;
    Data data_;
    ErrorCallback error_;
    bool playing_ = false;
};

// What the virtual output and input devices share: one live stream at a time, the record of
// the builds that were tried, and the lock over both.
template <class Data>
class VirtualStreamSlot {
public:
    // What the streams of this device were built with, in order (including refused attempts).
    std::vector<StreamConfig> build_attempts() const {
        std::lock_guard lock(mutex_);
        return attempts_;
    }
    bool has_stream() const {
        std::lock_guard lock(mutex_);
        return stream_ != nullptr;
    }
    bool playing() const {
        std::lock_guard lock(mutex_);
        return stream_ != nullptr && stream_->playing_;
    }
    // The config of the live stream (requires has_stream()).
    StreamConfig stream_config() const {
        std::lock_guard lock(mutex_);
        return stream_ ? stream_->config_ : StreamConfig{};
    }
    // The stream reports an error through its error callback.
    void report_error(std::string_view text) {
        ErrorCallback callback;
        {
            std::lock_guard lock(mutex_);
            if (stream_ == nullptr) return;
            callback = stream_->error_;
        }
        callback(text);
    }

protected:
    mutable std::mutex mutex_;
    std::vector<StreamConfig> attempts_;
    VirtualStreamState<Data>* stream_ = nullptr;
    std::uint64_t clock_ns_ = 0;
};

template <class Interface, class Device, class Data>
class VirtualStream;

struct VirtualDeviceSpec {
    std::string id;
    std::string name;
    std::vector<SupportedConfigRange> configs;
};

class VirtualOutputStream;

// The shared state of one virtual device, held by the host and by the test.
class VirtualDevice : public VirtualStreamSlot<DataCallback> {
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
    // What its stream reports of its underruns (StreamUnderruns); the test sets them, or underflow().
    std::atomic<std::uint64_t> underruns{0};
    std::atomic<std::uint64_t> underruns_in_silence{0};
    std::atomic<std::uint64_t> gap_nanos_in_sound{0};
    // The device ran out of what the stream wrote for `gap`, now over: one underrun, in silence
    // when the last buffer rendered was all silence (nothing rendered yet: silence), as a sound
    // server's stream tells.
    void underflow(std::chrono::nanoseconds gap = {});

private:
    friend class VirtualAudioHost;
    friend class VirtualOutputStream;
    template <class, class, class>
    friend class VirtualStream;
    friend class VirtualAudioDeviceHandle;

    VirtualDeviceSpec spec_;
    bool last_render_silent_ = true;
    std::condition_variable hang_cv_;
    bool hang_next_ = false;
    bool hanging_ = false;
    bool vanished_ = false;
};

struct VirtualInputSpec {
    std::string id;
    std::string name;
    StreamConfig default_config;             // its `buffer_frames` is ignored
    std::vector<SupportedConfigRange> configs;  // the supported input configurations
};

// The shared state of one virtual input device: the test delivers each captured buffer itself
// (capture()), so silence is simply not calling it and a stall is stopping to.
class VirtualInputDevice : public VirtualStreamSlot<InputDataCallback> {
public:
    explicit VirtualInputDevice(VirtualInputSpec spec) : spec_(std::move(spec)) {}

    const VirtualInputSpec& spec() const noexcept { return spec_; }

    // Failure knobs (set before the open they should affect). An error text makes the step fail.
    std::optional<std::string> fail_default_config;
    std::optional<std::string> fail_configs;
    std::optional<std::string> fail_build;
    std::optional<std::string> fail_play;

    // One data callback of the live, playing stream with `samples` interleaved samples, in the
    // stream's format or (to hand it a buffer it cannot read) another. Returns false when there
    // is no playing stream.
    bool capture(const void* data, std::size_t samples);
    bool capture(const void* data, std::size_t samples, SampleFormat format);

private:
    friend class VirtualAudioHost;
    template <class, class, class>
    friend class VirtualStream;
    friend class VirtualInputDeviceHandle;

    VirtualInputSpec spec_;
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
