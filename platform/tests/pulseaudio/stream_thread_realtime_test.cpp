// The thread that runs a PulseAudio output stream's data callback holds real-time scheduling
// while the stream plays, where the system grants it (root on the test machines).
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/audio_host.hpp"
#include "platform/realtime_priority.hpp"
#include "platform/testing/callback_scheduling.hpp"
#include "platform/testing/pulse_null_sink.hpp"

namespace platform {
namespace {

// The PulseAudio host's output device for `sink`; none when the host does not list it.
std::shared_ptr<audio::AudioDevice> listed_device(const testing::PulseNullSink& sink) {
    auto listed = testing::listed_output_device(sink);
    EXPECT_TRUE(listed) << listed.error();
    if (!listed) return nullptr;
    return std::move(*listed);
}

TEST(PulseStreamThread, CallbackRunsFifoAtTheCallbackPriority) {
    bool grantable = false;
    std::thread([&] { grantable = static_cast<bool>(enter_realtime_mode(1, "probe", false)); }).join();
    if (!grantable) GTEST_SKIP() << "this machine grants no real time without rtkit";
    testing::PulseNullSink sink("tolvane_stream_realtime");
    ASSERT_TRUE(sink.loaded());
    const std::shared_ptr<audio::AudioDevice> device = listed_device(sink);
    ASSERT_TRUE(device) << "the null sink is not listed";

    audio::StreamConfig config;
    config.buffer_frames = 512;
    std::string error;
    const auto scheduling = testing::callback_scheduling(*device, config, error);
    ASSERT_TRUE(scheduling) << error;
    EXPECT_EQ(scheduling->policy, SCHED_FIFO | SCHED_RESET_ON_FORK);
    EXPECT_EQ(scheduling->priority, audio_callback_priority);
}

// Streams built one after another on a sink, each starting its loop's thread: queuing the
// thread's real-time step must never race the running loop (libpulse aborts the process on
// "Assertion '!e->dead' failed" when it does).
TEST(PulseStreamThread, ManyStreamsBuiltInTurnNeverAbortTheProcess) {
    testing::PulseNullSink sink("tolvane_stream_turns");
    ASSERT_TRUE(sink.loaded());
    const std::shared_ptr<audio::AudioDevice> device = listed_device(sink);
    ASSERT_TRUE(device) << "the null sink is not listed";
    audio::StreamConfig config;
    config.buffer_frames = 512;
    for (int i = 0; i < 60; ++i) {
        auto stream = device->build_output_stream(
            config,
            [](void* data, std::size_t samples, audio::SampleFormat, const audio::CallbackTimes&) {
                std::fill_n(static_cast<float*>(data), samples, 0.0f);
            },
            [](std::string_view) {});
        ASSERT_TRUE(stream) << "stream " << i << ": " << stream.error();
    }
}

}  // namespace
}  // namespace platform
