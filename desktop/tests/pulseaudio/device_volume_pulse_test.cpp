// Device volume end to end: the engine's calls on the private PulseAudio test daemon.
#include <gtest/gtest.h>

#include "engine/device_volume.hpp"
#include "platform/testing/pulse_null_sink.hpp"
#include "support/recording_sink.hpp"

namespace tolvane::engine {
namespace {

TEST(DeviceVolumePulse, SetsTheSinkOfASystemDevice) {
    platform::testing::PulseNullSink sink("tolvane_device_volume");
    ASSERT_TRUE(sink.loaded());
    const std::string id = "wasapi:" + sink.name();
    const auto endpoints = platform::make_pulse_endpoint_volume();
    set_device_volume(*endpoints, "WASAPI", id, 0.4);
    // The type is written as "WASAPI" and read as "wasapi", so both spellings must reach the same
    // sink. An empty reading becomes -1 and fails the comparison.
    EXPECT_NEAR(read_device_volume(*endpoints, "wasapi", id).value_or(-1), 0.4, 1e-4);
    // A level above the range is limited to full volume: 7.0 reads back as 1.0.
    set_device_volume(*endpoints, "WASAPI", id, 7.0);
    EXPECT_NEAR(read_device_volume(*endpoints, "wasapi", id).value_or(-1), 1.0, 1e-4);
}

TEST(DeviceVolumePulse, AMissingSinkIsLoggedNotReported) {
    const auto endpoints = platform::make_pulse_endpoint_volume();
    // Recording starts before both calls, so the single entry expected below also shows that the
    // failed read logs nothing.
    test_support::RecordedLog log;
    EXPECT_EQ(read_device_volume(*endpoints, "wasapi", "wasapi:unplugged"), std::nullopt);
    set_device_volume(*endpoints, "wasapi", "wasapi:unplugged", 0.5);
    const auto entries = log->lines();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "failed to set device volume");
    ASSERT_EQ(entries[0].fields.size(), 1u);
    // The logged name is the sink's own, without the "wasapi:" prefix of the device id.
    EXPECT_EQ(entries[0].fields[0].value, "unplugged");
}

}  // namespace
}  // namespace tolvane::engine
