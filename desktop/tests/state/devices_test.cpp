/*
 * Checks how a fresh device listing is merged into the stored table, how long a listing waits for
 * a busy ASIO driver, and how a refresh tries again after a busy result. The merge cases compare
 * plain tables. The wait test passes in its own mutex, clock and sleep callback, so the wait
 * passes in virtual time. The retry test swaps the listing service in a Harness and watches the
 * result arrive in the store.
 */
#include <gtest/gtest.h>

#include "engine/state/devices.hpp"
#include "platform/testing/virtual_audio_host.hpp"
#include "state_harness.hpp"
#include "support/recording_sink.hpp"

namespace state_test {
namespace {

// With with_asio false the asio argument is ignored and the table has no ASIO key at all. That is
// a different state from an ASIO key with an empty list, and the merge cases depend on the
// difference.
DeviceTable table(std::vector<DeviceEntry> asio, std::vector<DeviceEntry> wasapi, bool with_asio = true) {
    DeviceTable t;
    if (with_asio) t[HostKind::Asio] = std::move(asio);
    t[HostKind::Wasapi] = std::move(wasapi);
    return t;
}

TEST(Devices, MergeKeepsKnownAsioDevicesAndTakesEveryOtherHostAsListed) {
    struct Case {
        const char* name;
        DeviceTable stored, fresh, expected;
    };
    // a and a2 share the id "a" but differ in name and channel count, so a merge that matched by
    // anything but the id would give a different table.
    DeviceEntry a{"a", "A", 2}, a2{"a", "A renamed", 8}, b{"b", "B", 2}, w1{"w1", "W1", 2}, w2{"w2", "W2", 2};
    const Case cases[] = {
        {"driver busy: no fresh ASIO list", table({a}, {w1}), table({}, {w2}, false), table({a}, {w2})},
        {"unplugged WASAPI device goes, missing ASIO stays", table({a, b}, {w1, w2}), table({b}, {w1}), table({a, b}, {w1})},
        {"known id updates in place", table({a, b}, {}), table({a2}, {}), table({a2, b}, {})},
        {"new id appended", table({a}, {}), table({b}, {}), table({a, b}, {})},
        {"no stored ASIO list: taken as is", table({}, {w1}, false), table({b, a}, {}), table({b, a}, {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The merge changes its first argument in place, so it works on a copy of the const case.
        DeviceTable stored = c.stored;
        merge_output_device_list(stored, c.fresh);
        EXPECT_EQ(stored, c.expected);
    }
}

TEST(Devices, ABusyAsioDriverIsWaitedForThreeSecondsThenSkipped) {
    runtime::ManualClock clock;
    std::mutex driver;
    // Until the JACK backend lands, the "ASIO" host is a virtual one. Its device offers 2 and 8
    // channels and is listed with the larger.
    auto asio = std::make_shared<platform::audio::VirtualAudioHost>("ASIO");
    platform::audio::SupportedConfigRange two, eight;
    two.channels = 2;
    eight.channels = 8;
    asio->add_device({"jack", "JACK", {two, eight}});
    platform::audio::AudioHostList hosts{asio};
    int polls = 0;
    std::unique_lock held(driver);
    // The wait sleeps through this callback, which moves the clock by the requested time. Three
    // seconds in 60 polls make 50 ms a poll, so the 40th poll falls at 2 s.
    AsioLockWait wait{&driver, &clock, [&](runtime::Duration d) {
                          ++polls;
                          clock.advance(d);
                          if (polls == 40) held.unlock();  // freed 2 s into the wait
                      }};
    test_support::RecordedLog log;
    auto listed = list_audio_devices(hosts, wait);
    EXPECT_FALSE(listed.asio_busy);
    ASSERT_TRUE(listed.outputs.contains(HostKind::Asio));
    // The listed id is the device's own id behind a host prefix: "jack" becomes "asio:jack".
    EXPECT_EQ(listed.outputs.at(HostKind::Asio), (std::vector<DeviceEntry>{{"asio:jack", "JACK", 8}}));

    // Taking the mutex again succeeds only because the first listing let go of it. The new
    // callback below never unlocks, so this wait runs its full length.
    held.lock();
    polls = 0;
    wait.sleep = [&](runtime::Duration d) {
        ++polls;
        clock.advance(d);
    };
    listed = list_audio_devices(hosts, wait);
    EXPECT_TRUE(listed.asio_busy);
    EXPECT_EQ(polls, 60);
    EXPECT_TRUE(log->contains(core::log::Level::Info, "ASIO driver busy, keeping its device list"));
}

TEST(Devices, ABusyRefreshWithoutAnAsioListRetriesAfterFiveSeconds) {
    Harness h;
    std::atomic<int> listings{0};
    (*h).services().list_audio_devices = [&listings] {
        // The counter goes up when a listing starts. The first one reports busy and brings no ASIO
        // list, the second brings one.
        int n = ++listings;
        DeviceListing l;
        l.asio_busy = n == 1;
        if (n > 1) l.outputs[HostKind::Asio] = {{"jack", "JACK", 2}};
        return l;
    };
    auto started = h.clock.now();
    h.run(refresh_output_devices(*h));
    EXPECT_GE(h.clock.now() - started, std::chrono::seconds(5));
    for (int i = 0; i < 100 && listings < 2; ++i) {
        h.settle(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The count reaches 2 before the second listing has returned its table, so the store itself
    // has to be waited for as well.
    for (int i = 0; i < 200 && !(*h).peek().output_devices.contains(HostKind::Asio); ++i) {
        h.settle(std::chrono::milliseconds(0));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Exactly two: a listing that wasn't busy leads to no further retry.
    EXPECT_EQ(listings.load(), 2);
    EXPECT_TRUE((*h).peek().output_devices.contains(HostKind::Asio));
}

}  // namespace
}  // namespace state_test
