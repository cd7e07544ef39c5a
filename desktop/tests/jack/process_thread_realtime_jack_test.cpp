// The thread on which a JACK stream's process callback runs holds real-time scheduling where the
// system grants it, also on a server that runs without real time itself (the `jack` fixture's
// jackd --no-realtime), whose clients' threads would otherwise run at normal priority.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "jack_fixture.hpp"
#include "platform/audio_host.hpp"
#include "platform/realtime_priority.hpp"
#include "platform/testing/callback_scheduling.hpp"

namespace playback_test {
namespace {

TEST(JackProcessThread, RunsFifoAtTheCallbackPriorityOnAServerWithoutRealTime) {
    bool grantable = false;
    std::thread([&] { grantable = static_cast<bool>(platform::enter_realtime_mode(1, "probe", false)); }).join();
    if (!grantable) GTEST_SKIP() << "this machine grants no real time without rtkit";
    const std::string server = fixture_server();
    ASSERT_FALSE(server.empty()) << "no JACK fixture";
    auto devices = platform::audio::make_jack_audio_host()->output_devices();
    ASSERT_TRUE(devices) << devices.error();
    const auto device = std::find_if(devices->begin(), devices->end(), [&](const auto& d) {
        const auto id = d->id();
        return id && *id == server;
    });
    ASSERT_NE(device, devices->end()) << "the fixture's server is not listed";

    platform::audio::StreamConfig config;
    config.buffer_frames = std::nullopt;
    std::string error;
    const auto scheduling = platform::testing::callback_scheduling(**device, config, error);
    ASSERT_TRUE(scheduling) << error;
    EXPECT_EQ(scheduling->policy, SCHED_FIFO | SCHED_RESET_ON_FORK) << "the process thread's policy";
    EXPECT_EQ(scheduling->priority, platform::audio_callback_priority) << "the process thread's priority";
}

}  // namespace
}  // namespace playback_test
