/*
 * Simulates output devices in memory, with the test in place of the sound card: rendering on a
 * VirtualDevice calls the data callback of the stream built on it. The host shares ownership of
 * its devices with the handles it gives out, while a device only points at its current stream,
 * which the caller owns. The device's mutex guards that pointer and the playing flag, and it is
 * held while the data callback runs. Rendering yields nothing until a stream has been built and
 * played.
 */
#include "platform/testing/virtual_audio_host.hpp"

#include <algorithm>

#include "virtual_stream.hpp"

namespace platform::audio {

// Adds pausing, underrun counts and the dropping of queued silence to the shared stream. The
// numbers live in the device, so they carry on when one stream is replaced by another.
class VirtualOutputStream : public VirtualStream<OutputStream, VirtualDevice, DataCallback>, public QueuedOutput,
                            public StreamUnderruns {
public:
    using VirtualStream::VirtualStream;

    std::uint64_t underruns() const noexcept override { return device_->underruns.load(); }
    std::uint64_t underruns_in_silence() const noexcept override { return device_->underruns_in_silence.load(); }
    std::uint64_t gap_nanos_in_sound() const noexcept override { return device_->gap_nanos_in_sound.load(); }

    core::expected<void, std::string> pause() override {
        std::lock_guard lock(device_->mutex_);
        // A refused pause leaves the stream playing.
        if (device_->fail_pause) return core::unexpected(*device_->fail_pause);
        playing_ = false;
        return {};
    }

    std::optional<std::uint64_t> drop_queued_silence() override {
        std::lock_guard lock(device_->mutex_);
        // Without a configured latency after the drop the device acts as one that cannot drop, and
        // neither the latency nor the drop count changes.
        if (!playing_ || !device_->latency_after_drop_ns) return std::nullopt;
        // The lower latency stays in force, so later renders compute their play time from it.
        device_->latency_ns = *device_->latency_after_drop_ns;
        ++device_->drops;
        return device_->latency_ns;
    }
};

void VirtualDevice::hang_next_build() {
    std::lock_guard lock(mutex_);
    hang_next_ = true;
}

void VirtualDevice::release_hang() {
    std::lock_guard lock(mutex_);
    // Also withdraws a hang that was requested but not yet met by a build.
    hang_next_ = false;
    hanging_ = false;
    hang_cv_.notify_all();
}

void VirtualDevice::underflow(std::chrono::nanoseconds gap) {
    std::lock_guard lock(mutex_);
    // Judged by the last buffer rendered: a gap after silence is only counted, while a gap after
    // sound adds its length to the total.
    if (last_render_silent_) {
        ++underruns_in_silence;
    } else {
        gap_nanos_in_sound += static_cast<std::uint64_t>(gap.count());
    }
    // The total goes up last, when the silent count or the gap that belongs to it is already in
    // place for the getters, which take no lock.
    ++underruns;
}

namespace {

bool all_zero(const void* buffer, std::size_t samples, SampleFormat format) {
    const auto* first = static_cast<const unsigned char*>(buffer);
    // Compares bytes rather than samples, so one test serves every format; an empty buffer counts
    // as silent.
    return std::all_of(first, first + samples * sample_format_bytes(format), [](unsigned char b) { return b == 0; });
}

}  // namespace

bool VirtualDevice::render_into(void* buffer, std::size_t frames) {
    // Held through the callback, because the stream's destructor takes the same mutex and so
    // cannot finish while its data callback is in use.
    std::lock_guard lock(mutex_);
    if (stream_ == nullptr || !stream_->playing_) return false;
    const std::uint64_t now = clock_ns_;
    const std::uint64_t play_at = now + latency_ns;
    // Splits nanoseconds into seconds and remainder: 1'500'000'000 becomes {1, 500'000'000}. The
    // second instant lies latency_ns after the first.
    CallbackTimes times{{now / 1'000'000'000u, static_cast<std::uint32_t>(now % 1'000'000'000u)},
                        {play_at / 1'000'000'000u, static_cast<std::uint32_t>(play_at % 1'000'000'000u)}};
    // A rate of 0 is raised to 1 to keep the division below defined.
    const std::uint32_t rate = std::max<std::uint32_t>(stream_->config_.sample_rate, 1);
    // Time moves only by what is rendered: 480 frames at 48000 Hz add 10'000'000 ns. The callback
    // still gets the instant from before this step.
    clock_ns_ += frames * 1'000'000'000ull / rate;
    const std::size_t samples = frames * stream_->config_.channels;
    stream_->data_(buffer, samples, stream_->config_.sample_format, times);
    last_render_silent_ = all_zero(buffer, samples, stream_->config_.sample_format);
    return true;
}

// Takes the caller's times as they are and leaves the device clock where it was.
bool VirtualDevice::render_into(void* buffer, std::size_t frames, const CallbackTimes& times) {
    std::lock_guard lock(mutex_);
    if (stream_ == nullptr || !stream_->playing_) return false;
    const std::size_t samples = frames * stream_->config_.channels;
    stream_->data_(buffer, samples, stream_->config_.sample_format, times);
    last_render_silent_ = all_zero(buffer, samples, stream_->config_.sample_format);
    return true;
}

std::vector<std::byte> VirtualDevice::render(std::size_t frames) {
    StreamConfig config;
    {
        // Locked only to copy the config; render_into takes the mutex again, so it must be free by
        // then.
        std::lock_guard lock(mutex_);
        if (stream_ == nullptr || !stream_->playing_) return {};
        config = stream_->config_;
    }
    std::vector<std::byte> bytes(frames * config.channels * sample_format_bytes(config.sample_format));
    // The stream may have stopped since the config was copied; the result is then empty rather
    // than a buffer of zeros.
    if (!render_into(bytes.data(), frames)) return {};
    return bytes;
}

// What the host hands out: a view of one shared VirtualDevice.
class VirtualAudioDeviceHandle : public AudioDevice {
public:
    explicit VirtualAudioDeviceHandle(std::shared_ptr<VirtualDevice> device) : device_(std::move(device)) {}

    core::expected<std::string, std::string> id() const override {
        if (device_->fail_id) return core::unexpected(*device_->fail_id);
        return device_->spec_.id;
    }
    core::expected<std::string, std::string> name() const override {
        if (device_->fail_name) return core::unexpected(*device_->fail_name);
        return device_->spec_.name;
    }
    core::expected<std::vector<SupportedConfigRange>, std::string> supported_output_configs() const override {
        if (device_->fail_configs) return core::unexpected(*device_->fail_configs);
        return device_->spec_.configs;
    }
    core::expected<std::unique_ptr<OutputStream>, std::string> build_output_stream(const StreamConfig& config,
                                                                                   DataCallback data,
                                                                                   ErrorCallback error) override {
        std::unique_lock lock(device_->mutex_);
        // Recorded before any check, so refused attempts are listed too.
        device_->attempts_.push_back(config);
        if (device_->hang_next_) {
            device_->hang_next_ = false;
            device_->hanging_ = true;
            // Waiting gives up the mutex, so release_hang and vanish can run meanwhile. The checks
            // below come after it and therefore see a device that vanished during the hang.
            device_->hang_cv_.wait(lock, [&] { return !device_->hanging_; });
        }
        if (device_->vanished_) return core::unexpected(std::string("device no longer available"));
        // A request for a fixed buffer size and one for the default size can be refused
        // separately, which lets a test drive a caller's fallback from one to the other.
        const auto& refusal = config.buffer_frames ? device_->refuse_fixed_buffer : device_->refuse_default_buffer;
        if (refusal) return core::unexpected(*refusal);
        if (device_->stream_ != nullptr) return core::unexpected(std::string("device busy"));
        auto stream = std::make_unique<VirtualOutputStream>(device_, config, std::move(data), std::move(error));
        // A plain pointer, cleared by the stream's destructor; until then a second build reports
        // the device as busy.
        device_->stream_ = stream.get();
        return std::unique_ptr<OutputStream>(std::move(stream));
    }

private:
    std::shared_ptr<VirtualDevice> device_;
};

std::shared_ptr<VirtualDevice> VirtualAudioHost::add_device(VirtualDeviceSpec spec) {
    auto device = std::make_shared<VirtualDevice>(std::move(spec));
    std::lock_guard lock(mutex_);
    devices_.push_back(device);
    return device;
}

void VirtualAudioHost::set_default_device(std::string id) {
    std::lock_guard lock(mutex_);
    default_id_ = std::move(id);
}

void VirtualAudioHost::vanish(const std::string& id) {
    std::shared_ptr<VirtualDevice> gone;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d->spec().id == id; });
        // An unknown id changes nothing and reports no error.
        if (it == devices_.end()) return;
        gone = *it;
        devices_.erase(it);
    }
    {
        // Taken after the host's mutex is released, so the two are not nested here.
        std::lock_guard lock(gone->mutex_);
        gone->vanished_ = true;
        if (gone->stream_) gone->stream_->playing_ = false;
    }
    // Called with both locks released, which leaves report_error free to take them; `gone` keeps
    // the device alive although the host has dropped it.
    gone->report_error("device no longer available");
}

core::expected<std::vector<std::unique_ptr<AudioDevice>>, std::string> VirtualAudioHost::output_devices() {
    std::lock_guard lock(mutex_);
    if (fail_enumeration) return core::unexpected(*fail_enumeration);
    std::vector<std::unique_ptr<AudioDevice>> list;
    for (const auto& device : devices_) list.push_back(std::make_unique<VirtualAudioDeviceHandle>(device));
    return list;
}

std::unique_ptr<AudioDevice> VirtualAudioHost::default_output_device() {
    std::lock_guard lock(mutex_);
    for (const auto& device : devices_) {
        // The id is compared at each call, so a default that was never added, or has vanished,
        // gives null.
        if (device->spec().id == default_id_) return std::make_unique<VirtualAudioDeviceHandle>(device);
    }
    return nullptr;
}

}  // namespace platform::audio
