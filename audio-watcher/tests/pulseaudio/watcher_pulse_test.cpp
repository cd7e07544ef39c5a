// The watcher on the private PulseAudio test daemon: a null sink of the test's own is seen when
// it is loaded and when it is unloaded; its monitor source is not an input.
#include <gtest/gtest.h>

#include <chrono>

#include "audio_watcher/watcher.hpp"
#include "platform/testing/pulse_null_sink.hpp"
#include "runtime/thread_recv.hpp"

namespace audio_watcher {
namespace {

// Events until one about `id` arrives (other tests load sinks of their own meanwhile).
std::optional<DeviceEvent> event_about(WatcherHandle& handle, const std::string& id, std::vector<DeviceEvent>& seen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        auto event = runtime::recv_until(handle.events, deadline);
        if (!event) return std::nullopt;
        seen.push_back(*event);
        if (event->device.id == id) return *event;
    }
}

TEST(WatcherPulse, ANullSinkIsSeenLoadedAndUnloaded) {
#if defined(__SANITIZE_THREAD__)
    // The subscription thread and a listing's loop thread are two libpulse threads in one process;
    // libpulse recycles their buffers through lock-free lists that ThreadSanitizer cannot follow.
    GTEST_SKIP() << "two libpulse threads: not checkable under ThreadSanitizer";
#endif
    auto handle = spawn_watcher({platform::audio::make_pulse_audio_host()}, [](platform::audio::DeviceChanged changed) {
        return platform::audio::subscribe_pulse_devices(std::move(changed));
    });
    ASSERT_TRUE(handle) << handle.error().text();
    const std::string name = "tolvane_watch_" + std::to_string(::getpid());
    std::vector<DeviceEvent> seen;
    {
        platform::testing::PulseNullSink sink(name);
        ASSERT_TRUE(sink.loaded());
        const auto connected = event_about(*handle, "wasapi:" + name, seen);
        ASSERT_TRUE(connected);
        EXPECT_EQ(connected->kind, DeviceEventKind::Connected);
    }
    const auto disconnected = event_about(*handle, "wasapi:" + name, seen);
    ASSERT_TRUE(disconnected);
    EXPECT_EQ(disconnected->kind, DeviceEventKind::Disconnected);
    for (const auto& event : seen) EXPECT_NE(event.device.id, "wasapi:" + name + ".monitor");
}

TEST(WatcherPulse, NoServerIsTheStartFailure) {
    auto handle = spawn_watcher({}, [](platform::audio::DeviceChanged changed) {
        return platform::audio::subscribe_pulse_devices(std::move(changed), "unix:/nonexistent/tolvane-no-server");
    });
    ASSERT_FALSE(handle);
    EXPECT_TRUE(handle.error().text().starts_with("sound server unavailable: ")) << handle.error().text();
}

}  // namespace
}  // namespace audio_watcher
