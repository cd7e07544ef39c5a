// Opening and closing PulseAudio streams many times in a row, output and capture alike: each open
// starts a main-loop thread that races the opening thread for the loop. Busy threads on every core
// get the opening thread preempted at random points, so a step taken without the loop lock shows
// up here as an abort inside libpulse within a few dozen opens (on a quiet machine it almost never
// does).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_host.hpp"

namespace platform {
namespace {

constexpr int opens = 60;

// One spinning thread per core while it lives.
class BusyCores {
public:
    BusyCores() {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
            threads_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyCores() {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

template <class Device>
std::unique_ptr<Device> find_device(core::expected<std::vector<std::unique_ptr<Device>>, std::string> devices,
                                    const std::string& id) {
    if (!devices) return nullptr;
    for (auto& d : *devices) {
        if (d->id().value_or("") == id) return std::move(d);
    }
    return nullptr;
}

TEST(PulseStreamOpen, OutputStreamsOpenAndCloseOneAfterAnother) {
    auto sink = find_device(audio::make_pulse_audio_host()->output_devices(), "out0");
    ASSERT_TRUE(sink) << "the shared sink out0 is not listed";
    audio::StreamConfig config;
    config.buffer_frames = 512;
    const BusyCores busy;
    for (int i = 0; i < opens; ++i) {
        auto stream = sink->build_output_stream(
            config,
            [](void* data, std::size_t samples, audio::SampleFormat, const audio::CallbackTimes&) {
                std::fill_n(static_cast<float*>(data), samples, 0.0f);
            },
            [](std::string_view) {});
        ASSERT_TRUE(stream) << "open " << i << ": " << stream.error();
        ASSERT_TRUE((*stream)->play()) << "open " << i;
    }
}

TEST(PulseStreamOpen, CaptureStreamsOpenAndCloseOneAfterAnother) {
    auto source = find_device(audio::make_pulse_audio_host()->capture_devices(), "out0.monitor");
    ASSERT_TRUE(source) << "the monitor of the shared sink out0 is not listed";
    const auto config = source->default_input_config();
    ASSERT_TRUE(config) << config.error();
    const BusyCores busy;
    for (int i = 0; i < opens; ++i) {
        auto stream = source->build_input_stream(
            *config, [](const void*, std::size_t, audio::SampleFormat, const audio::CallbackTimes&) {},
            [](std::string_view) {});
        ASSERT_TRUE(stream) << "open " << i << ": " << stream.error();
        ASSERT_TRUE((*stream)->play()) << "open " << i;
    }
}

}  // namespace
}  // namespace platform
