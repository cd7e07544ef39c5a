// The input side of the virtual host: streams whose buffers come from the test.
#include <algorithm>

#include "platform/testing/virtual_audio_host.hpp"
#include "virtual_stream.hpp"

namespace platform::audio {

using VirtualInputStream = VirtualStream<InputStream, VirtualInputDevice, InputDataCallback>;

// Delivers the buffer in the format the stream was built with.
bool VirtualInputDevice::capture(const void* data, std::size_t samples) {
    SampleFormat format;
    {
        std::lock_guard lock(mutex_);
        if (stream_ == nullptr) return false;
        format = stream_->config_.sample_format;
    }
    // The lock is released by now, since the overload takes the same mutex; it also checks the
    // stream again, as it may have gone in between.
    return capture(data, samples, format);
}

// The format goes to the callback as given, even when it differs from the stream's config. The
// result is false, and the clock stands still, when no stream is playing.
bool VirtualInputDevice::capture(const void* data, std::size_t samples, SampleFormat format) {
    // Held through the callback, so the stream cannot be released while it runs.
    std::lock_guard lock(mutex_);
    if (stream_ == nullptr || !stream_->playing_) return false;
    const std::uint64_t now = clock_ns_;
    // Both instants are the same: the virtual input has no latency between capture and callback.
    const CallbackTimes times{{now / 1'000'000'000u, static_cast<std::uint32_t>(now % 1'000'000'000u)},
                              {now / 1'000'000'000u, static_cast<std::uint32_t>(now % 1'000'000'000u)}};
    // `samples` counts all channels together: 960 samples on 2 channels are 480 frames, which at
    // 48000 Hz move the clock by 10'000'000 ns. The lower bounds of 1 keep both divisions defined
    // for an empty config.
    const std::uint64_t frames = samples / std::max<std::uint16_t>(stream_->config_.channels, 1);
    clock_ns_ += frames * 1'000'000'000ull / std::max<std::uint32_t>(stream_->config_.sample_rate, 1);
    stream_->data_(data, samples, format, times);
    return true;
}

// What the host hands out: a view of one shared VirtualInputDevice.
class VirtualInputDeviceHandle : public AudioInputDevice {
public:
    explicit VirtualInputDeviceHandle(std::shared_ptr<VirtualInputDevice> device) : device_(std::move(device)) {}

    core::expected<std::string, std::string> id() const override { return device_->spec_.id; }

    core::expected<StreamConfig, std::string> default_input_config() const override {
        if (device_->fail_default_config) return core::unexpected(*device_->fail_default_config);
        StreamConfig config = device_->spec_.default_config;
        // The default leaves the buffer size open, whatever the spec holds.
        config.buffer_frames = std::nullopt;
        return config;
    }

    core::expected<std::vector<SupportedConfigRange>, std::string> supported_input_configs() const override {
        if (device_->fail_configs) return core::unexpected(*device_->fail_configs);
        return device_->spec_.configs;
    }

    core::expected<std::unique_ptr<InputStream>, std::string> build_input_stream(const StreamConfig& config,
                                                                                 InputDataCallback data,
                                                                                 ErrorCallback error) override {
        std::lock_guard lock(device_->mutex_);
        // Noted ahead of the checks, so a test can also count the builds that failed.
        device_->attempts_.push_back(config);
        if (device_->fail_build) return core::unexpected(*device_->fail_build);
        if (device_->stream_ != nullptr) return core::unexpected(std::string("device busy"));
        auto stream = std::make_unique<VirtualInputStream>(device_, config, std::move(data), std::move(error));
        // The device does not own the stream; the caller does, and the stream's destructor resets
        // this pointer so that the next build can succeed.
        device_->stream_ = stream.get();
        return std::unique_ptr<InputStream>(std::move(stream));
    }

private:
    std::shared_ptr<VirtualInputDevice> device_;
};

std::shared_ptr<VirtualInputDevice> VirtualAudioHost::add_input(VirtualInputSpec spec) {
    auto device = std::make_shared<VirtualInputDevice>(std::move(spec));
    std::lock_guard lock(mutex_);
    inputs_.push_back(device);
    return device;
}

// Takes the first input with this id out of the listings, then stops its stream and reports the
// loss. The stream object itself stays with its owner, and an unknown id is ignored.
void VirtualAudioHost::remove_input(const std::string& id) {
    std::shared_ptr<VirtualInputDevice> gone;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(inputs_.begin(), inputs_.end(), [&](const auto& d) { return d->spec().id == id; });
        if (it == inputs_.end()) return;
        gone = *it;
        inputs_.erase(it);
    }
    {
        std::lock_guard lock(gone->mutex_);
        // From here on capture returns false, so no buffer follows the error report below.
        if (gone->stream_) gone->stream_->playing_ = false;
    }
    // Runs outside both locks, with `gone` holding the device.
    gone->report_error("device no longer available");
}

core::expected<std::vector<InputDeviceInfo>, std::string> VirtualAudioHost::input_devices() {
    std::lock_guard lock(mutex_);
    if (fail_input_enumeration) return core::unexpected(*fail_input_enumeration);
    std::vector<InputDeviceInfo> list;
    for (const auto& device : inputs_) {
        // The channel count is read straight from the spec, so a configured failure of
        // default_input_config does not show up in this listing.
        list.push_back({device->spec().id, device->spec().name, device->spec().default_config.channels, false, std::nullopt});
    }
    return list;
}

core::expected<std::vector<std::unique_ptr<AudioInputDevice>>, std::string> VirtualAudioHost::capture_devices() {
    std::lock_guard lock(mutex_);
    // The same switch fails input_devices, so the two listings fail together.
    if (fail_input_enumeration) return core::unexpected(*fail_input_enumeration);
    std::vector<std::unique_ptr<AudioInputDevice>> list;
    for (const auto& device : inputs_) list.push_back(std::make_unique<VirtualInputDeviceHandle>(device));
    return list;
}

}  // namespace platform::audio
