#pragma once
// The test double of a device subscription: the test says when the devices changed.
#include <memory>
#include <mutex>
#include <utility>

#include "platform/device_subscription.hpp"

namespace platform::testing {

class ScriptedDeviceSubscription {
public:
    // The subscribe function a watcher takes: it hands out a subscription whose `changed`
    // notify() calls until the subscription is destroyed.
    auto subscriber() {
        return [this](audio::DeviceChanged changed) -> core::expected<std::unique_ptr<audio::DeviceSubscription>, std::string> {
            std::lock_guard lock(state_->mutex);
            state_->changed = std::move(changed);
            return std::unique_ptr<audio::DeviceSubscription>(new Handle(state_));
        };
    }
    void notify() {
        std::lock_guard lock(state_->mutex);
        if (state_->changed) state_->changed();
    }

private:
    struct State {
        std::mutex mutex;
        audio::DeviceChanged changed;
    };
    struct Handle final : audio::DeviceSubscription {
        explicit Handle(std::shared_ptr<State> s) : state(std::move(s)) {}
        ~Handle() override {
            std::lock_guard lock(state->mutex);
            state->changed = nullptr;
        }
        std::shared_ptr<State> state;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace platform::testing
