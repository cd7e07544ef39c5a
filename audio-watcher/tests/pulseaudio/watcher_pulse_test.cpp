// The watcher on the private PulseAudio test daemon: a null sink of the test's own is seen when
// it is loaded and when it is unloaded; its monitor source is not an input. A change of the
// default sink is watched on a daemon of the test's own, so the shared daemon's default stays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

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
        // A null sink has no card, so its driver is the module that made it.
        EXPECT_EQ(connected->device.driver, std::optional<std::string>("module-null-sink.c"));
    }
    const auto disconnected = event_about(*handle, "wasapi:" + name, seen);
    ASSERT_TRUE(disconnected);
    EXPECT_EQ(disconnected->kind, DeviceEventKind::Disconnected);
    for (const auto& event : seen) EXPECT_NE(event.device.id, "wasapi:" + name + ".monitor");
}

// A daemon of the test's own, started and stopped by the fixture script in a folder of its own.
class PrivateDaemon {
public:
    PrivateDaemon() {
        char pattern[] = "/tmp/tolvane-watch-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        started_ = std::system((script() + " start " + folder_ + " >/dev/null").c_str()) == 0;
    }
    ~PrivateDaemon() {
        (void)std::system((script() + " stop " + folder_ + " >/dev/null").c_str());
        std::filesystem::remove_all(folder_);
    }
    bool started() const { return started_; }
    std::string server() const { return "unix:" + folder_ + "/native"; }
    int pactl(const std::string& args) const {
        return std::system(("pactl -s " + server() + " " + args + " >/dev/null").c_str());
    }

private:
    static std::string script() {
        const auto checkout = std::filesystem::path(TOLVANE_TEST_DATA).parent_path().parent_path().parent_path();
        return (checkout / "scripts" / "pulseaudio-fixture").string();
    }
    std::string folder_;
    bool started_ = false;
};

TEST(WatcherPulse, TheDefaultSinkMadeDefaultIsSeen) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "two libpulse threads: not checkable under ThreadSanitizer";
#endif
    PrivateDaemon daemon;
    ASSERT_TRUE(daemon.started());
    ASSERT_EQ(daemon.pactl("set-default-sink out0"), 0);
    const std::string server = daemon.server();
    auto handle = spawn_watcher({platform::audio::make_pulse_audio_host(server)},
                                [server](platform::audio::DeviceChanged changed) {
                                    return platform::audio::subscribe_pulse_devices(std::move(changed), server);
                                });
    ASSERT_TRUE(handle) << handle.error().text();
    ASSERT_EQ(daemon.pactl("set-default-sink out1"), 0);
    std::vector<DeviceEvent> seen;
    const auto changed = event_about(*handle, "wasapi:out1", seen);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->kind, DeviceEventKind::DefaultOutputChanged);
    EXPECT_EQ(changed->device.name, "Null Output");
    EXPECT_EQ(changed->device.driver, std::optional<std::string>("module-null-sink.c"));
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
