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
#include "platform/testing/pulse_null_sink.hpp"

namespace playback_test {
namespace {

constexpr std::uint32_t rate = 48000;

std::vector<float> capture_monitor(const std::string& source, std::size_t frames) {
    const std::string command = "parec --device=" + source + " --format=float32le --rate=48000 --channels=2 --latency-msec=20";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::vector<float> samples(frames * 2);
    samples.resize(std::fread(samples.data(), sizeof(float), samples.size(), pipe));
    ::pclose(pipe);
    return samples;
}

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
    const std::string make = "ffmpeg -loglevel error -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=8 -af 'pan=stereo|c0=c0|c1=c0' -y " +
                             flac.string();
    ASSERT_EQ(std::system(make.c_str()), 0);

    runtime::UiExecutor ex;
    ex.bind_to_current_thread();
    runtime::BlockingPool pool(8);
    ex.set_blocking_pool(&pool);
    FakeStore store;
    store.device_table = {{"WASAPI", "wasapi:tolvane_cue_play"}};
    engine::Output output;
    output.id = "main";
    output.name = "Main";
    output.type = "WASAPI";
    output.device = "wasapi:tolvane_cue_play";
    store.output_list = {output};
    engine::AudioTrack audio;
    audio.path = flac.string();
    audio.output = "main";
    engine::SourceInfo info;
    info.channels = 2;
    info.samplerate = rate;
    info.frames = rate * 8;
    audio.sourceinfo = info;
    engine::Track track;
    track.id = "tone";
    track.trigger = engine::Trigger::ImmediateWithDelay;
    track.kind = audio;
    engine::Cue cue;
    cue.id = "c1";
    cue.tracks = {track};
    store.cue_list = {cue};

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
    ASSERT_EQ(captured.size(), rate * 4 * 2) << "parec delivered too little";
    std::vector<double> window_rms;
    std::vector<std::size_t> periods;
    std::size_t last_rise = 0;
    double sum = 0.0;
    for (std::size_t f = rate * 2; f < rate * 4; ++f) {
        const float left = captured[2 * f];
        sum += static_cast<double>(left) * left;
        if (f % 480 == 479) {
            window_rms.push_back(std::sqrt(sum / 480.0));
            sum = 0.0;
        }
        if (captured[2 * (f - 1)] < 0.0f && left >= 0.0f) {
            if (last_rise != 0) periods.push_back(f - last_rise);
            last_rise = f;
        }
    }
    auto median = [](auto values) {
        std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    ASSERT_GT(periods.size(), 1000u);
    EXPECT_NEAR(median(window_rms), 0.125 / std::sqrt(2.0), 0.01);  // the generator's amplitude is 1/8
    EXPECT_NEAR(static_cast<double>(median(periods)), 48.0, 1.0);
    manager.multiplexes.clear();
    std::filesystem::remove(flac);
}

}  // namespace
}  // namespace playback_test
