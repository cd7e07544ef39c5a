// The Device Volume row as the desk runs it: no endpoint layer provided, so the row talks to the
// sound server, here the private PulseAudio test daemon.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/device_volume.hpp"
#include "platform/testing/pulse_null_sink.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "runtime/blocking_pool.hpp"
#include "support/render_until.hpp"
#include "ui/components/outputs/device_volume_control.hpp"

namespace tolvane::ui::components::outputs {
namespace {

TEST(DeviceVolumeRowPulse, ShowsAndSetsTheSinkVolume) {
    platform::testing::PulseNullSink sink("tolvane_device_volume_row");
    ASSERT_TRUE(sink.loaded());
    const std::string device = "wasapi:" + sink.name();
    const auto endpoints = platform::make_pulse_endpoint_volume();
    engine::set_device_volume(*endpoints, "WASAPI", device, 0.3);

    runtime::BlockingPool pool(2);
    reactive::TestRenderer r(reactive::component(device_volume_control, DeviceVolumeProps{"WASAPI", device}));
    r.executor().set_blocking_pool(&pool);
    // The server keeps volumes in steps of 1/65536.
    const auto slider_value = [&] { return std::stod(*r.dom().query("input")->attribute("value")); };
    test_support::render_until(r, [&] { return std::abs(slider_value() - 0.3) < 1e-3; });
    EXPECT_NEAR(slider_value(), 0.3, 1e-3);
    EXPECT_EQ(*r.dom().query("div.label")->attribute("class"), "label");

    r.dispatch("input", "input", reactive::FormData{"0.65", {}, std::nullopt});
    test_support::render_until(r, [&] {
        return std::abs(engine::read_device_volume(*endpoints, "wasapi", device).value_or(-1) - 0.65) < 1e-3;
    });
    EXPECT_NEAR(engine::read_device_volume(*endpoints, "wasapi", device).value_or(-1), 0.65, 1e-3);
}

}  // namespace
}  // namespace tolvane::ui::components::outputs
