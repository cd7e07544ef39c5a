// The watcher thread on a virtual host, woken by the scripted subscription: what changes after
// the start is reported once per wake, the ASIO host is never listed, a refused subscription is
// the start failure.
#include <gtest/gtest.h>

#include <chrono>

#include "audio_watcher/watcher.hpp"
#include "platform/testing/scripted_device_subscription.hpp"
#include "platform/testing/virtual_audio_host.hpp"
#include "runtime/thread_recv.hpp"

namespace audio_watcher {
namespace {

using platform::audio::VirtualAudioHost;
using platform::audio::VirtualDeviceSpec;

VirtualDeviceSpec spec(const std::string& id) { return {id, "Speaker " + id, {}}; }

DeviceEvent next_event(WatcherHandle& handle) {
    auto event = runtime::recv_until(handle.events, std::chrono::steady_clock::now() + std::chrono::seconds(20));
    return event ? *event : DeviceEvent{DeviceEventKind::Connected, {"<none>", "<none>", std::nullopt}};
}

TEST(Watcher, ReportsWhatChangesAfterTheStartAndNeverListsAsio) {
    auto wasapi = std::make_shared<VirtualAudioHost>("WASAPI");
    auto asio = std::make_shared<VirtualAudioHost>("ASIO");
    wasapi->add_device(spec("a"));
    platform::testing::ScriptedDeviceSubscription server;
    // The test keeps its own pointers to the hosts, so it can change them while the watcher lists
    // them.
    auto handle = spawn_watcher({asio, wasapi}, server.subscriber());
    ASSERT_TRUE(handle);

    // Both hosts change before a single wake. Events of one kind follow the order of the ids, so
    // "asio:driver" would come ahead of "wasapi:b" if ASIO were watched.
    asio->add_device(spec("driver"));
    wasapi->add_device(spec("b"));
    server.notify();
    EXPECT_EQ(next_event(*handle), (DeviceEvent{DeviceEventKind::Connected, {"wasapi:b", "Speaker b", std::nullopt}}));

    // The device set stays the same, so the only event is the default's, with the record taken
    // from this pass's table.
    wasapi->set_default_device("b");
    server.notify();
    EXPECT_EQ(next_event(*handle),
              (DeviceEvent{DeviceEventKind::DefaultOutputChanged, {"wasapi:b", "Speaker b", std::nullopt}}));

    wasapi->vanish("a");
    server.notify();
    EXPECT_EQ(next_event(*handle), (DeviceEvent{DeviceEventKind::Disconnected, {"wasapi:a", "Speaker a", std::nullopt}}));

    // The default device itself goes, so one wake gives two events: the disconnection with the
    // last known record, then the default change with an empty one.
    wasapi->vanish("b");
    server.notify();
    EXPECT_EQ(next_event(*handle), (DeviceEvent{DeviceEventKind::Disconnected, {"wasapi:b", "Speaker b", std::nullopt}}));
    EXPECT_EQ(next_event(*handle), (DeviceEvent{DeviceEventKind::DefaultOutputChanged, {}}));
}

TEST(Watcher, EndsWhenItsHandleGoesAndFailsWithTheServersError) {
    auto host = std::make_shared<VirtualAudioHost>("WASAPI");
    platform::testing::ScriptedDeviceSubscription server;
    { auto handle = spawn_watcher({host}, server.subscriber()); }  // joins without hanging
    // The scripted server outlives the handle, so this notification comes when there is no watcher
    // left to wake.
    server.notify();

    // The refusal is returned before a listing is made or a thread started, and its text becomes
    // the detail of the error.
    auto refused = spawn_watcher({host}, [](platform::audio::DeviceChanged) {
        return core::expected<std::unique_ptr<platform::audio::DeviceSubscription>, std::string>(
            core::unexpected(std::string("Connection refused")));
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "sound server unavailable: Connection refused");
    // A default-constructed error has the ThreadEnded kind, which is also what spawn_watcher
    // returns when the thread cannot be created.
    EXPECT_EQ(WatcherError{}.text(), "audio watcher thread ended before it was ready");
}

}  // namespace
}  // namespace audio_watcher
