// LTC end to end on the private PulseAudio daemon: the mixer sends an output source's clock as
// LTC into a null sink of this test's own; an input source reads the sink's monitor through
// `sync_ltc_inputs`, and its clock follows the output clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/playback/audio_feeder_link.hpp"
#include "engine/playback/audio_multiplex.hpp"
#include "engine/timecode/clock.hpp"
#include "engine/timecode/ltc_input.hpp"
#include "platform/testing/pulse_null_sink.hpp"
#include "support/clock_follow.hpp"
#include "support/wait_for.hpp"

namespace tolvane::engine::playback {
namespace {

using namespace std::chrono_literals;

TEST(LtcInputOnPulse, AnInputReadingTheMonitorFollowsTheOutputClock) {
    platform::testing::PulseNullSink sink("tolvane_ltc_e2e");
    ASSERT_TRUE(sink.loaded());
    const std::vector<TimecodeSource> sources{
        {.id = "out", .name = "Show", .fps = FrameRate::Fps25, .kind = TimecodeKind::Output},
        {.id = "in", .name = "Follower", .fps = FrameRate::Fps25, .kind = TimecodeKind::Input, .host = "WASAPI",
         .device = "wasapi:tolvane_ltc_e2e.monitor", .channel = 1},
    };
    timecode::sync_timecode_registries(sources);
    const auto out_clock = timecode::find_timecode_clock("out");
    const auto in_clock = timecode::find_timecode_clock("in");
    ASSERT_TRUE(out_clock && in_clock);
    timecode::timecode_start("out", core::Duration::from_secs(3600));

    AudioEnvironment env{platform::audio::system_audio_hosts(), spawn_retire_feeder};
    auto mux = create_audio_multiplex(env, "WASAPI", "wasapi:tolvane_ltc_e2e", 512, 48000);
    ASSERT_TRUE(mux) << "no multiplex on the null sink";
    LtcOutputList generators;
    generators.push_back(LtcOutput{out_clock, 0, 2, FrameRate::Fps25,
                                   timecode::make_ltc_generator(FrameRate::Fps25, mux->sample_rate, 2)});
    ASSERT_TRUE(mux->commands->try_push(MultiplexCommand{SetTimecodeOutputs{std::move(generators)}}));

    EXPECT_EQ(timecode::sync_ltc_inputs(sources), std::vector<std::string>{});
    ASSERT_TRUE(test_support::wait_for([&] { return in_clock->running.load(); }, "LTC decoded from the monitor", 15s));

    // The input lags by the capture path's delay at most.
    std::this_thread::sleep_for(500ms);
    const auto following = test_support::clock_following(*out_clock, *in_clock, 40, 50ms, 3);
    EXPECT_EQ(following.stopped, 0);
    EXPECT_GE(following.close, following.readings * 3 / 4) << "largest difference " << following.largest << " frames";
    // A run while the stream is healthy keeps it; the source's removal closes it.
    EXPECT_EQ(timecode::sync_ltc_inputs(sources), std::vector<std::string>{});
    EXPECT_TRUE(in_clock->running.load());

    EXPECT_EQ(timecode::sync_ltc_inputs({}), std::vector<std::string>{});
    drop_audio_multiplex(std::move(mux));
    timecode::sync_timecode_registries({});
}

TEST(LtcInputOnPulse, SourcesAndMonitorsAreCaptureDevicesUnderTheirNames) {
    auto host = platform::audio::make_pulse_audio_host();
    auto devices = host->capture_devices();
    ASSERT_TRUE(devices) << devices.error();
    std::vector<std::string> ids;
    for (const auto& d : *devices) ids.push_back(d->id().value_or(""));
    EXPECT_NE(std::find(ids.begin(), ids.end(), "out0.monitor"), ids.end());
    for (const auto& d : *devices) {
        if (d->id().value_or("") != "out0.monitor") continue;
        const auto config = d->default_input_config();
        ASSERT_TRUE(config) << config.error();
        EXPECT_EQ(config->channels, 2);
        EXPECT_EQ(config->sample_format, platform::audio::SampleFormat::F32);
    }
}

}  // namespace
}  // namespace tolvane::engine::playback
