// Device volume of output endpoints, against the in-memory endpoint double.
#include <gtest/gtest.h>

#include "engine/device_volume.hpp"
#include "platform/testing/in_memory_endpoint_volume.hpp"
#include "support/recording_sink.hpp"

namespace tolvane::engine {
namespace {


// The host name is matched without regard to case: "Wasapi" and "WASAPI" here and "wasapi" in the
// later tests all reach the same endpoint.
TEST(DeviceVolume, OnlySystemEndpointsHaveALevel) {
    platform::InMemoryEndpointVolume endpoints;
    endpoints.levels["out0"] = 0.5;

    // The endpoint out0 does have a level, so the nullopt comes from the host name and not from a
    // missing device.
    EXPECT_EQ(read_device_volume(endpoints, "ASIO", "asio:out0"), std::nullopt);
    set_device_volume(endpoints, "ASIO", "asio:out0", 0.1);
    EXPECT_EQ(endpoints.calls, 0);  // no system call for other hosts

    EXPECT_EQ(read_device_volume(endpoints, "Wasapi", "wasapi:out0"), 0.5);
    EXPECT_EQ(read_device_volume(endpoints, "WASAPI", "out0"), 0.5);  // an id without ":" is used whole
    EXPECT_EQ(endpoint_of_device_id("wasapi:{0.0.1.00000000}.{guid}"), "{0.0.1.00000000}.{guid}");
    EXPECT_EQ(endpoint_of_device_id("wasapi:a:b"), "a:b");  // only the first ":" separates
}

TEST(DeviceVolume, LevelsAreLimitedToTheScale) {
    platform::InMemoryEndpointVolume endpoints;
    endpoints.levels["out0"] = 0.5;
    set_device_volume(endpoints, "wasapi", "wasapi:out0", 1.4);
    EXPECT_EQ(endpoints.levels["out0"], 1.0);
    // Values outside 0.0 to 1.0 are pulled to the nearer end rather than refused: 1.4 is stored as
    // 1.0 and -0.2 as 0.0, while 0.3 is stored unchanged.
    set_device_volume(endpoints, "wasapi", "wasapi:out0", -0.2);
    EXPECT_EQ(endpoints.levels["out0"], 0.0);
    set_device_volume(endpoints, "wasapi", "wasapi:out0", 0.3);
    EXPECT_EQ(endpoints.levels["out0"], 0.3);
}

TEST(DeviceVolume, FailuresReadAsNoneAndSetsWarn) {
    platform::InMemoryEndpointVolume endpoints;
    endpoints.levels["out0"] = 0.5;
    endpoints.failing.insert("out0");  // unplugged
    test_support::RecordedLog log;

    EXPECT_EQ(read_device_volume(endpoints, "wasapi", "wasapi:out0"), std::nullopt);
    // This must be checked before the sets below, which do log.
    EXPECT_TRUE(log->lines().empty());  // reads fail silently

    set_device_volume(endpoints, "wasapi", "wasapi:out0", 0.2);
    set_device_volume(endpoints, "wasapi", "wasapi:gone", 0.2);
    // NaN is neither below 0 nor above 1, so limiting by comparison alone would not catch it.
    set_device_volume(endpoints, "wasapi", "wasapi:out1", std::numeric_limits<double>::quiet_NaN());
    const auto entries = log->lines();
    // Stops the test on another count, because the loop indexes ids, which has three elements.
    ASSERT_EQ(entries.size(), 3u);
    const char* ids[] = {"out0", "gone", "out1"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].level, core::log::Level::Warn);
        EXPECT_EQ(entries[i].target, "Tolvane::engine::device_volume");
        EXPECT_EQ(entries[i].text, "failed to set device volume");
        ASSERT_EQ(entries[i].fields.size(), 1u);
        EXPECT_EQ(entries[i].fields[0].name, "device_id");
        EXPECT_EQ(entries[i].fields[0].value, ids[i]);
    }
    // The failed set of 0.2 left the old level in place.
    EXPECT_EQ(endpoints.levels["out0"], 0.5);
}

}  // namespace
}  // namespace tolvane::engine
