// A cue with a real FLAC file, played through the device manager and the playback manager on a
// null sink of the private PulseAudio daemon, captured back from the sink's monitor at its level
// and pitch.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "../playback/playback_rig.hpp"
#include "engine/playback/device_manager.hpp"
#include "monitor_capture.hpp"
#include "platform/testing/pulse_null_sink.hpp"

namespace playback_test {
namespace {

// Sample counts below are built from this rate; it has to match the 48 kHz that capture_monitor
// asks parec for, so that rate * 4 frames are four seconds.
constexpr std::uint32_t rate = 48000;

// Runs ready tasks on the calling thread until `done` holds, sleeping 1 ms when none was ready.
// After 20 s it returns without reporting a timeout, so the callers assert the outcome themselves.
template <class Done>
void drive(runtime::UiExecutor& ex, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        if (ex.run_ready() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(CuePlayOnNullSink, AFlacCueIsHeardAtItsLevelAndPitch) {
    platform::testing::PulseNullSink sink("tolvane_cue_play");
    ASSERT_TRUE(sink.loaded());
    const auto flac = std::filesystem::temp_directory_path() / ("tolvane-cue-" + std::to_string(::getpid()) + ".flac");
    ASSERT_TRUE(write_tone_flac(flac));

    runtime::UiExecutor ex;
    ex.bind_to_current_thread();
    runtime::BlockingPool pool(8);
    ex.set_blocking_pool(&pool);
    FakeStore store;
    // The device id here, the output's device and the sink's name have to agree: type and device
    // joined by a hyphen form the multiplex key checked below.
    store.device_table = {{"WASAPI", "wasapi:tolvane_cue_play"}};
    engine::Output output;
    output.id = "main";
    output.name = "Main";
    output.type = "WASAPI";
    output.device = "wasapi:tolvane_cue_play";
    store.output_list = {output};
    store.cue_list = {tone_cue(flac)};

    playback::PlaybackManager manager;
    playback::DeviceOpenRegistry registry;
    playback::AudioEnvironment env{platform::audio::system_audio_hosts()};
    playback::DeviceManagerContext context;
    context.manager = &manager;
    context.services.store = &store;
    context.opening.registry = &registry;
    context.opening.opener = playback::host_device_opener(env);
    playback::DeviceLoopState state;
    auto pass = ex.spawn(playback::manage_output_devices(context, state));
    drive(ex, [&] { return pass.is_finished(); });
    ASSERT_TRUE(manager.multiplexes.contains("WASAPI-wasapi:tolvane_cue_play")) << "the device manager did not open the sink";
    EXPECT_TRUE(store.notifications.empty());

    auto play = ex.spawn(playback::schedule_cue_playback(manager, context.services, {}, 0, 0.0, playback::PlayMode::Operator));
    drive(ex, [&] { return play.is_finished(); });
    ASSERT_TRUE(store.live.live_cues.contains("c1"));

    // Keep the executor turning (nothing needs it now) while the monitor is captured.
    auto captured = capture_monitor("tolvane_cue_play.monitor", rate * 4);
    // Two floats per frame, 384000 in all. measure_tone indexes without a bounds check, so a short
    // capture has to stop the test here.
    ASSERT_EQ(captured.size(), rate * 4 * 2) << "parec delivered too little";
    // Only the last two seconds are judged, which leaves the stream's start out of the medians.
    const ToneMeasure tone = measure_tone(captured, rate * 2, rate * 4);
    // Two seconds at 48 frames a period hold about 2000 periods, so more than half must be found.
    ASSERT_GT(tone.periods, 1000u);
    // A sine's RMS is its peak over the square root of 2: 0.125 gives about 0.088.
    EXPECT_NEAR(tone.rms, 0.125 / std::sqrt(2.0), 0.01);  // the generator's amplitude is 1/8
    // 48000 / 48 is 1000 Hz; one frame either way allows roughly 980 to 1021 Hz.
    EXPECT_NEAR(tone.period, 48.0, 1.0);
    // Locals are destroyed in reverse order, so without this the manager's map would be emptied
    // only after env, registry and state are gone.
    manager.multiplexes.clear();
    std::filesystem::remove(flac);
}

}  // namespace
}  // namespace playback_test
