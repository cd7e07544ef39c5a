// The PulseAudio endpoint volume against the private test daemon (null sinks out0 and out1).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/endpoint_volume.hpp"

namespace platform {
namespace {

TEST(PulseEndpointVolume, SetsAndReadsBackASinkVolume) {
    const auto volume = make_pulse_endpoint_volume();
    ASSERT_TRUE(volume->set_volume("out0", 0.25));
    const auto level = volume->read_volume("out0");
    ASSERT_TRUE(level.has_value());
    EXPECT_NEAR(*level, 0.25, 1e-4);

    // The other sink keeps its own level.
    ASSERT_TRUE(volume->set_volume("out1", 1.0));
    ASSERT_TRUE(volume->set_volume("out0", 0.75));
    EXPECT_NEAR(volume->read_volume("out0").value_or(-1), 0.75, 1e-4);
    EXPECT_NEAR(volume->read_volume("out1").value_or(-1), 1.0, 1e-4);
}

TEST(PulseEndpointVolume, UnknownSinkFails) {
    const auto volume = make_pulse_endpoint_volume();
    EXPECT_FALSE(volume->read_volume("no-such-sink").has_value());
    EXPECT_FALSE(volume->set_volume("no-such-sink", 0.5));
}

TEST(PulseEndpointVolume, NoServerFailsWithoutHanging) {
    const char* saved = std::getenv("PULSE_SERVER");
    const std::string restore = saved != nullptr ? saved : "";
    ::setenv("PULSE_SERVER", "unix:/nonexistent/tolvane-test/native", 1);
    const auto volume = make_pulse_endpoint_volume();
    EXPECT_FALSE(volume->read_volume("out0").has_value());
    EXPECT_FALSE(volume->set_volume("out0", 0.5));
    if (saved != nullptr) {
        ::setenv("PULSE_SERVER", restore.c_str(), 1);
    } else {
        ::unsetenv("PULSE_SERVER");
    }
}

}  // namespace
}  // namespace platform
