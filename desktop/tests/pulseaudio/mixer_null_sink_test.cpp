// End to end on a real PulseAudio server (the private daemon of the `pulseaudio` fixture): a known
// signal goes through a multiplex on a null sink of this test's own and is captured back from the
// sink's monitor, then its level and frequency are checked. The stream
// reaches real time about a second after it starts and calls back in bursts, so the test only
// looks at a window well inside the signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/playback/audio_multiplex.hpp"
#include "engine/playback/track_start.hpp"
#include "monitor_capture.hpp"
#include "platform/testing/pulse_null_sink.hpp"

namespace tolvane::engine::playback {
namespace {

constexpr std::uint32_t rate = 48000;
constexpr float tone_hz = 1000.0f;
constexpr float amplitude = 0.5f;

TEST(MixerOnNullSink, ToneComesBackFromTheMonitorAtItsLevelAndPitch) {
    platform::testing::PulseNullSink sink("tolvane_mixer_e2e");
    ASSERT_TRUE(sink.loaded());
    AudioEnvironment env{platform::audio::system_audio_hosts(), spawn_retire_feeder};
    auto mux = create_audio_multiplex(env, "WASAPI", "wasapi:tolvane_mixer_e2e", 512, rate);
    ASSERT_TRUE(mux) << "no multiplex on the null sink";
    EXPECT_EQ(mux->sample_rate, rate);
    EXPECT_EQ(mux->sample_format, platform::audio::SampleFormat::F32);

    // Eight seconds of a stereo sine, already decoded into the ring.
    const std::uint64_t frames = rate * 8;
    PreparedTrack prepared;
    prepared.track_state = std::make_shared<TrackState>();
    prepared.track_state->id = 1;
    prepared.track_state->output_id = "out";
    prepared.track_state->length = frames;
    prepared.track_state->sample_rate = rate;
    prepared.track_state->start_at = mux->sample_clock->load();
    prepared.track_state->envelope.store(std::make_shared<const Envelope>());
    prepared.track_state->eq.store(std::make_shared<const Equalizer>(Equalizer{false, {}}));
    prepared.ring = std::make_shared<SampleRing>(frames * 2);
    std::vector<float> data(frames * 2);
    for (std::uint64_t f = 0; f < frames; ++f) {
        const float v = amplitude * std::sin(6.2831855f * tone_hz * static_cast<float>(f) / static_cast<float>(rate));
        data[2 * f] = v;
        data[2 * f + 1] = v;
    }
    prepared.ring->push(data);
    prepared.ring->producer_done.store(true);
    prepared.channel_count = 2;
    auto state = prepared.track_state;
    start_track_on_multiplex(*mux, std::move(prepared));

    // Four seconds from the monitor; judge the last two. A bursty start or a busy machine can
    // leave short gaps in the capture, so level and pitch are medians over 10 ms windows and
    // periods.
    auto captured = playback_test::capture_monitor("tolvane_mixer_e2e.monitor", rate * 4);
    ASSERT_EQ(captured.size(), rate * 4 * 2) << "parec delivered too little";
    const std::size_t begin = rate * 2;
    for (std::size_t f = begin; f < rate * 4; ++f) EXPECT_FLOAT_EQ(captured[2 * f + 1], captured[2 * f]);
    const playback_test::ToneMeasure tone = playback_test::measure_tone(captured, begin, rate * 4);
    ASSERT_GT(tone.periods, 1000u);  // of 2000
    EXPECT_NEAR(tone.rms, amplitude / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(tone.period, rate / tone_hz, 1.0);  // 48 samples
    EXPECT_FALSE(multiplex_is_dead(*mux));
    EXPECT_GT(state->position.load(), rate);
    const float peak = mux->peak_meters->take(0);
    EXPECT_NEAR(peak, amplitude, 0.01f);
    drop_audio_multiplex(std::move(mux));
}

// Waits up to `seconds` for `done`.
template <class F>
bool eventually(F&& done, int seconds = 5) {
    for (int i = 0; i < seconds * 100; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

TEST(MixerOnNullSink, RefusedBufferSizeRunsAtTheServerDefaultAndARemovedSinkKillsTheStream) {
    std::optional<platform::testing::PulseNullSink> sink(std::in_place, "tolvane_mixer_vanish");
    ASSERT_TRUE(sink->loaded());
    AudioEnvironment env{platform::audio::system_audio_hosts(), spawn_retire_feeder};
    auto mux = create_audio_multiplex(env, "WASAPI", "wasapi:tolvane_mixer_vanish", 0, rate);
    ASSERT_TRUE(mux);
    EXPECT_EQ(mux->rejected_buffer_size, 0u);  // a fixed size of 0 is refused; the default runs
    EXPECT_TRUE(eventually([&] { return mux->sample_clock->load() > rate / 10; }));
    EXPECT_FALSE(multiplex_is_dead(*mux));
    sink.reset();  // the sink goes away under the running stream
    EXPECT_TRUE(eventually([&] { return multiplex_is_dead(*mux); }));
    drop_audio_multiplex(std::move(mux));
}

TEST(MixerOnNullSink, SinksAreListedUnderTheirNames) {
    auto hosts = platform::audio::system_audio_hosts();
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0]->name(), "WASAPI");
    EXPECT_EQ(hosts[1]->name(), "ASIO");  // the JACK servers
    auto devices = hosts[0]->output_devices();
    ASSERT_TRUE(devices) << devices.error();
    std::vector<std::string> ids;
    for (const auto& d : *devices) ids.push_back(d->id().value_or(""));
    EXPECT_NE(std::find(ids.begin(), ids.end(), "out0"), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), "out1"), ids.end());
}

}  // namespace
}  // namespace tolvane::engine::playback
