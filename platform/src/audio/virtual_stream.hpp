#pragma once
// What the virtual output and input streams share: they register with their device when built,
// leave it when destroyed, and play unless the device is told to fail that step.
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/testing/virtual_audio_host.hpp"

namespace platform::audio {

template <class Interface, class Device, class Data>
class VirtualStream : public Interface, public VirtualStreamState<Data> {
public:
    VirtualStream(std::shared_ptr<Device> device, StreamConfig config, Data data, ErrorCallback error)
        : VirtualStreamState<Data>{config, std::move(data), std::move(error)}, device_(std::move(device)) {}

    ~VirtualStream() override {
        std::lock_guard lock(device_->mutex_);
        if (device_->stream_ == this) device_->stream_ = nullptr;
    }

    core::expected<void, std::string> play() override {
        std::lock_guard lock(device_->mutex_);
        if (device_->fail_play) return core::unexpected(*device_->fail_play);
        this->playing_ = true;
        return {};
    }

protected:
    std::shared_ptr<Device> device_;
};

}  // namespace platform::audio
