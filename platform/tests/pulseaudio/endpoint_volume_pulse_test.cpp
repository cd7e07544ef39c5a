// The PulseAudio endpoint volume against the private test daemon.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/endpoint_volume.hpp"
#include "platform/testing/pulse_null_sink.hpp"

namespace platform {
namespace {

// Two sinks of the test's own are used, so that a volume set on the wrong one shows up: after the
// first moves from 0.25 to 0.75, the second must still read 1.0.
TEST(PulseEndpointVolume, SetsAndReadsBackASinkVolume) {
    testing::PulseNullSink first("tolvane_volume_a");
    testing::PulseNullSink second("tolvane_volume_b");
    ASSERT_TRUE(first.loaded() && second.loaded());
    const auto volume = make_pulse_endpoint_volume();
    ASSERT_TRUE(volume->set_volume(first.name(), 0.25));
    const auto level = volume->read_volume(first.name());
    ASSERT_TRUE(level.has_value());
    // PulseAudio keeps volumes as integers, so a level can come back slightly rounded.
    EXPECT_NEAR(*level, 0.25, 1e-4);

    // The other sink keeps its own level.
    ASSERT_TRUE(volume->set_volume(second.name(), 1.0));
    ASSERT_TRUE(volume->set_volume(first.name(), 0.75));
    // A failed read becomes -1, which is outside the tolerance and so fails the check.
    EXPECT_NEAR(volume->read_volume(first.name()).value_or(-1), 0.75, 1e-4);
    EXPECT_NEAR(volume->read_volume(second.name()).value_or(-1), 1.0, 1e-4);
}

// This test does not set the level of out0, so only its range can be checked.
TEST(PulseEndpointVolume, ReadsTheSharedSinks) {
    const auto volume = make_pulse_endpoint_volume();
    const auto level = volume->read_volume("out0");
    ASSERT_TRUE(level.has_value());
    EXPECT_GE(*level, 0.0);
    EXPECT_LE(*level, 1.0);
}

TEST(PulseEndpointVolume, UnknownSinkFails) {
    const auto volume = make_pulse_endpoint_volume();
    EXPECT_FALSE(volume->read_volume("no-such-sink").has_value());
    EXPECT_FALSE(volume->set_volume("no-such-sink", 0.5));
}

TEST(PulseEndpointVolume, NoServerFailsWithoutHanging) {
    ::setenv("PULSE_SERVER", "unix:/nonexistent/tolvane-test/native", 1);  // this test's own process
    // Made after PULSE_SERVER is set, so the missing socket is what it finds whenever it reads the
    // variable.
    const auto volume = make_pulse_endpoint_volume();
    EXPECT_FALSE(volume->read_volume("out0").has_value());
    EXPECT_FALSE(volume->set_volume("out0", 0.5));
}

}  // namespace
}  // namespace platform
