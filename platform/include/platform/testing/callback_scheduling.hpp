#pragma once
// What the tests of the audio threads' priority read: the scheduling policy and priority of the
// thread that runs an output stream's callback. Header only; Linux.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/audio_host.hpp"

namespace platform::testing {

struct CallbackScheduling {
    int policy = -1;
    int priority = -1;
};

// Plays silence on `device` with `config` and reads the callback thread's scheduling at its first
// call; nullopt when the stream could not be built or never called back within 10 s (`error` then
// says which).
inline std::optional<CallbackScheduling> callback_scheduling(audio::AudioDevice& device,
                                                             const audio::StreamConfig& config, std::string& error) {
    std::atomic<int> policy{-1};
    std::atomic<int> priority{-1};
    auto stream = device.build_output_stream(
        config,
        [&](void* data, std::size_t samples, audio::SampleFormat, const audio::CallbackTimes&) {
            std::fill_n(static_cast<float*>(data), samples, 0.0f);
            sched_param param{};
            (void)::sched_getparam(0, &param);
            priority = param.sched_priority;
            policy = ::sched_getscheduler(0);
        },
        [](std::string_view) {});
    if (!stream) {
        error = stream.error();
        return std::nullopt;
    }
    if (!(*stream)->play()) {
        error = "the stream did not play";
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (policy.load() == -1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (policy.load() == -1) {
        error = "the stream never called back within 10 s";
        return std::nullopt;
    }
    return CallbackScheduling{policy.load(), priority.load()};
}

}  // namespace platform::testing
