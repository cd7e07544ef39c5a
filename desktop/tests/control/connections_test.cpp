/*
 * Checks that bytes for a control device reach the right task while tasks are replaced, end or are
 * removed. The registry keeps one sender per device id: send() returns nothing once a live task
 * has taken the bytes and gives them back otherwise, and remove() acts only when handed the sender
 * that is registered. The connection set is called with the whole device list and says whether it
 * restarted its tasks, whose entries show up in the harness's registry. UDP sockets on loopback
 * show which task sent what.
 */
#include <gtest/gtest.h>

#include "control_harness.hpp"
#include "engine/osc/osc_packet.hpp"
#include "engine/playback/control/connections.hpp"
#include "engine/playback/control/tasks.hpp"

namespace control_test {
namespace {

using ::core::log::Level;
using namespace tolvane::engine;

TEST(ControlRegistry, ReplacementAndIdentityChecks) {
    ctl::ControlConnectionRegistry registry;
    EXPECT_EQ(registry.send("none", Bytes{1, 2}), (std::optional<Bytes>(Bytes{1, 2})));

    auto [old_tx, old_rx] = runtime::mpsc::unbounded_channel<ctl::Packet>();
    auto [new_tx, new_rx] = runtime::mpsc::unbounded_channel<ctl::Packet>();
    registry.insert("dev", old_tx);
    registry.insert("dev", new_tx);
    // False means that nothing came back: the second insert took the entry over, so the bytes went
    // to the new channel.
    EXPECT_FALSE(registry.send("dev", Bytes{3}));
    EXPECT_EQ(new_rx.try_recv(), (std::optional<Bytes>(Bytes{3})));
    EXPECT_FALSE(old_rx.try_recv());

    registry.remove("dev", old_tx);  // the old task ends after its replacement started
    EXPECT_TRUE(registry.contains("dev"));
    { auto gone = std::move(new_rx); }  // the new task has ended
    // The entry outlives its receiver: with the channel closed the bytes come back, and the entry
    // stays until remove() gets its own sender.
    EXPECT_EQ(registry.send("dev", Bytes{4}), (std::optional<Bytes>(Bytes{4})));
    registry.remove("dev", new_tx);
    EXPECT_FALSE(registry.contains("dev"));
}

ControlDevice osc_device(std::string id, std::uint16_t port, std::string name = "desk") {
    return ControlDevice{std::move(id), std::move(name),
                         DeviceOSC{"127.0.0.1", std::to_string(port), ConsoleModel::None, "stage.txt"}};
}

TEST(ControlConnections, WhatIsConnectable) {
    // Kept, in list order, are b, d and f. c has an empty address, e is no device, and a is left
    // out although its address is filled in.
    const std::vector<ControlDevice> devices{
        {"a", "", DeviceGrandMA2{"10.0.0.1", "u", "p"}}, {"b", "", DeviceGrandMA3{"10.0.0.2", "8000"}},
        {"c", "", DeviceBehringerWing{"", true}},        {"d", "", DeviceAllenHeathSQ{"10.0.0.4", false}},
        {"e", "", DeviceNone{}},                          {"f", "", DeviceOSC{"10.0.0.6", "9000", {}, {}}},
    };
    std::vector<std::string> ids;
    for (const auto& d : ctl::connectable_devices(devices)) ids.push_back(d.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"b", "d", "f"}));
}

TEST(ControlConnections, RestartRulesAndTheOldTaskSparesItsSuccessor) {
    Harness h;
    // Two devices on separate ports tell the old task's traffic from its successor's.
    FakeUdpDevice first, second;
    auto [events_tx, events_rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    ctl::ControlConnections connections(h.env, events_tx);
    const Bytes keepalive = osc::osc_keepalive_bundle();

    std::vector<ControlDevice> devices{osc_device("dev", first.port()),
                                       {"ma2", "", DeviceGrandMA2{"127.0.0.9", "op", "pw"}}};
    EXPECT_TRUE(connections(devices));
    // A keepalive proves that the first task is running before anything is changed.
    ASSERT_TRUE(wait_until([&] { return first.count(keepalive) >= 1; }));

    devices[0].name = "renamed";
    std::get<DeviceGrandMA2>(devices[1].kind).pass = "changed";
    EXPECT_FALSE(connections(devices)) << "a name or a grandMA2 change restarts nothing";

    // Only the preset file changes: every task restarts. The device now points at `second`.
    std::get<DeviceOSC>(devices[0].kind).preset_file = "other.txt";
    std::get<DeviceOSC>(devices[0].kind).port = std::to_string(second.port());
    EXPECT_TRUE(connections(devices));
    ASSERT_TRUE(wait_until([&] { return second.count(keepalive) >= 1; }));
    // The cancelled task has ended by now or soon; the entry stays its successor's.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(h.registry.contains("dev"));
    EXPECT_FALSE(h.registry.send("dev", Bytes{1, 2, 3, 4}));
    EXPECT_TRUE(wait_until([&] { return second.count(Bytes{1, 2, 3, 4}) == 1; }));
    EXPECT_EQ(first.count(Bytes{1, 2, 3, 4}), 0u);

    // A device removed from the project: after its task ended, sends come back.
    EXPECT_TRUE(connections({}));
    // The task ends on the engine's threads, so its entry may go some time after the call has
    // returned.
    ASSERT_TRUE(wait_until([&] { return !h.registry.contains("dev"); }));
    EXPECT_TRUE(h.registry.send("dev", Bytes{5}).has_value());
}

}  // namespace
}  // namespace control_test
