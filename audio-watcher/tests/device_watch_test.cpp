// The watcher's comparison of two listings, with scripted listings.
#include <gtest/gtest.h>

#include "audio_watcher/device_watch.hpp"

namespace audio_watcher {
namespace {

DeviceInfo dev(const std::string& sink) { return {"wasapi:" + sink, "Sink " + sink, std::nullopt}; }

// The inputs are an empty list rather than none, so the input side counts as read and adds no
// events of its own.
HostListing host(std::vector<DeviceInfo> outputs, std::optional<std::string> default_output = std::nullopt) {
    return {"WASAPI", "wasapi:", std::move(outputs), std::vector<DeviceInfo>{}, std::move(default_output), std::nullopt};
}

using Events = std::vector<DeviceEvent>;
using K = DeviceEventKind;

TEST(DeviceWatch, TheFirstPassOnlyRecordsThenChangesBecomeEvents) {
    std::optional<DeviceSnapshot> snapshot;
    EXPECT_TRUE(watch_pass(snapshot, {host({dev("a"), dev("b")}, "wasapi:a")}).empty());
    EXPECT_TRUE(watch_pass(snapshot, {host({dev("a"), dev("b")}, "wasapi:a")}).empty());
    // One pass with three differences fixes the order: c is connected before b is reported gone,
    // and the default's move from a to c comes last.
    EXPECT_EQ(watch_pass(snapshot, {host({dev("a"), dev("c")}, "wasapi:c")}),
              (Events{{K::Connected, dev("c")}, {K::Disconnected, dev("b")}, {K::DefaultOutputChanged, dev("c")}}));
    // The default goes without a replacement: an empty record; the next default: its record.
    EXPECT_EQ(watch_pass(snapshot, {host({dev("a")})}),
              (Events{{K::Disconnected, dev("c")}, {K::DefaultOutputChanged, DeviceInfo{}}}));
    EXPECT_EQ(watch_pass(snapshot, {host({dev("a")}, "wasapi:a")}), (Events{{K::DefaultOutputChanged, dev("a")}}));
}

TEST(DeviceWatch, AFailedListingKeepsThePreviousDevices) {
    std::optional<DeviceSnapshot> snapshot;
    watch_pass(snapshot, {host({dev("a")}, "wasapi:a")});
    // An empty output list would mean that every device had gone; resetting it to none is what
    // marks the listing as failed.
    HostListing failed = host({});
    failed.outputs.reset();
    EXPECT_TRUE(watch_pass(snapshot, {failed}).empty());
    // Had the failed pass dropped a, this listing would report it as connected again and its
    // default as changed.
    EXPECT_TRUE(watch_pass(snapshot, {host({dev("a")}, "wasapi:a")}).empty());

    // A failed first pass still counts as the first: it stores a snapshot without outputs, so a is
    // new to the next pass. The default stays silent because a missing entry and none compare as
    // equal.
    std::optional<DeviceSnapshot> fresh;
    watch_pass(fresh, {failed});
    EXPECT_EQ(watch_pass(fresh, {host({dev("a")})}), (Events{{K::Connected, dev("a")}}));
}

TEST(DeviceWatch, AsioHostsAreNotWatched) {
    std::optional<DeviceSnapshot> snapshot;
    HostListing asio{"ASIO", "asio:", std::vector<DeviceInfo>{{"asio:x", "x", "x"}}, {}, {}, {}};
    watch_pass(snapshot, {asio, host({})});
    // The ASIO list grows between the passes, which would give a Connected event if that host were
    // compared.
    asio.outputs->push_back({"asio:y", "y", "y"});
    EXPECT_TRUE(watch_pass(snapshot, {asio, host({})}).empty());
}

TEST(DeviceWatch, DescribeDeviceFallsBackToTheHostThenTheId) {
    const DeviceTable known{{"wasapi:a", dev("a")}};
    EXPECT_EQ(describe_device("wasapi:a", known), dev("a"));
    const HostLookup lookup = [](const std::string& id) -> std::optional<DeviceInfo> {
        // Table keys are case-sensitive, so "WASAPI:b" misses the known devices and reaches this
        // lookup, whose record is returned with its own spelling of the id.
        if (id == "WASAPI:b") return DeviceInfo{"wasapi:b", "Sink b", "card"};
        return std::nullopt;
    };
    EXPECT_EQ(describe_device("WASAPI:b", known, lookup).name, "Sink b");
    // The id without a colon skips the lookup, while "wasapi:gone" is looked up and not found;
    // both end up with the id as their name.
    EXPECT_EQ(describe_device("nocolon", known, lookup), (DeviceInfo{"nocolon", "nocolon", std::nullopt}));
    EXPECT_EQ(describe_device("wasapi:gone", known, lookup).name, "wasapi:gone");
}

}  // namespace
}  // namespace audio_watcher
