// A PulseAudio output stream counts the times the server ran out of what it had written: a data
// callback that comes too late is one, and the drop of queued silence at a start, which empties
// the server's queue on purpose, is none. One where the stream had written only silence (the
// first sound of a start coming late) is told apart from one in the middle of sound, and only the
// latter is a gap in what the sink played, whose length the stream tells as it was heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/testing/silent_runs.hpp"
#include "platform/audio_host.hpp"
#include "platform/queued_output.hpp"
#include "platform/stream_underruns.hpp"
#include "platform/testing/pulse_null_sink.hpp"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(PulseStreamUnderruns, ALateCallbackCountsAndADropOfQueuedSilenceDoesNot) {
    testing::PulseNullSink sink("tolvane_stream_underrun");
    ASSERT_TRUE(sink.loaded());
    auto listed = testing::listed_output_device(sink);
    ASSERT_TRUE(listed) << listed.error();
    const std::unique_ptr<audio::AudioDevice> device = std::move(*listed);

    std::atomic<bool> sound{false};
    std::atomic<bool> stall{false};
    std::atomic<std::uint64_t> rendered{0};
    audio::StreamConfig config;
    config.channels = 2;
    config.sample_rate = 48000;
    // A queue of a quarter of a second: a busy machine makes no underrun of its own here.
    config.buffer_frames = 4096;
    auto stream = device->build_output_stream(
        config,
        [&](void* data, std::size_t samples, audio::SampleFormat, const audio::CallbackTimes&) {
            if (stall.exchange(false)) std::this_thread::sleep_for(800ms);
            std::fill_n(static_cast<float*>(data), samples, sound ? 0.25f : 0.0f);
            rendered.fetch_add(samples / 2);
        },
        [](std::string_view) {});
    ASSERT_TRUE(stream) << stream.error();
    auto* queued = dynamic_cast<audio::QueuedOutput*>(stream->get());
    auto* counted = dynamic_cast<audio::StreamUnderruns*>(stream->get());
    ASSERT_NE(queued, nullptr);
    ASSERT_NE(counted, nullptr) << "a PulseAudio stream counts its underruns";
    ASSERT_TRUE((*stream)->play());
    const auto run_for = [&](std::uint64_t frames, const char* what) {
        const std::uint64_t until = rendered.load() + frames;
        const auto deadline = Clock::now() + 10s;
        while (rendered.load() < until && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
        ASSERT_GE(rendered.load(), until) << "waited 10 s for " << what;
    };
    ASSERT_NO_FATAL_FAILURE(run_for(48000, "the stream to run"));

    // Starts after silence, as a GO after a stop: each drops the silent queue.
    int dropped = 0;
    for (int i = 0; i < 10; ++i) {
        sound = false;
        ASSERT_NO_FATAL_FAILURE(run_for(3 * 12288, "a queue of silence"));
        sound = true;
        dropped += queued->drop_queued_silence() ? 1 : 0;
        ASSERT_NO_FATAL_FAILURE(run_for(12288, "sound after the start"));
    }
    EXPECT_GE(dropped, 5) << "the starts dropped no silence, so nothing was tried";
    EXPECT_EQ(counted->underruns(), 0u) << "a drop of queued silence counted as an underrun";

    stall = true;
    const auto deadline = Clock::now() + 10s;
    while (counted->underruns() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(counted->underruns(), 1u) << "a callback 0.8 s late, on a queue of 0.25 s";
    EXPECT_EQ(counted->underruns_in_silence(), 0u) << "the gap came in the middle of sound";
}

// The rate of the stream and of the monitor's recording.
constexpr std::uint32_t recorded_rate = 48000;

// The sink's monitor recorded while a start after silence drops the queued silence and its first
// sound comes 0.8 s late, then a callback in the middle of the sound comes 0.8 s late: two
// underruns, the first in silence. Each one not in silence is a gap heard inside the sound.
TEST(PulseStreamUnderruns, OnlyAnUnderrunInTheMiddleOfSoundIsAGapInIt) {
    testing::PulseNullSink sink("tolvane_underrun_gaps", "format=float32le rate=48000 channels=2");
    ASSERT_TRUE(sink.loaded());
    auto listed = testing::listed_output_device(sink);
    ASSERT_TRUE(listed) << listed.error();
    const std::unique_ptr<audio::AudioDevice> device = std::move(*listed);
    auto captures = audio::make_pulse_audio_host()->capture_devices();
    ASSERT_TRUE(captures) << captures.error();
    const auto monitor = std::find_if(captures->begin(), captures->end(), [&](const auto& d) {
        const auto id = d->id();
        return id && *id == sink.name() + ".monitor";
    });
    ASSERT_NE(monitor, captures->end()) << "the sink's monitor is not listed";

    std::mutex recorded_mutex;
    std::vector<float> recorded;
    audio::StreamConfig config;
    config.channels = 2;
    config.sample_rate = recorded_rate;
    config.sample_format = audio::SampleFormat::F32;
    auto recording = (*monitor)->build_input_stream(
        config,
        [&](const void* data, std::size_t samples, audio::SampleFormat, const audio::CallbackTimes&) {
            const auto* first = static_cast<const float*>(data);
            std::lock_guard lock(recorded_mutex);
            recorded.insert(recorded.end(), first, first + samples);
        },
        [](std::string_view) {});
    ASSERT_TRUE(recording) << recording.error();

    std::atomic<bool> sound{false};
    std::atomic<bool> stall{false};           // the next callback comes late
    std::atomic<bool> stall_on_sound{false};  // the first callback with sound comes late
    std::atomic<std::uint64_t> rendered{0};
    config.buffer_frames = 4096;
    auto stream = device->build_output_stream(
        config,
        [&](void* data, std::size_t samples, audio::SampleFormat, const audio::CallbackTimes&) {
            const bool with_sound = sound.load();
            if (stall.exchange(false) || (with_sound && stall_on_sound.exchange(false))) {
                std::this_thread::sleep_for(800ms);
            }
            std::fill_n(static_cast<float*>(data), samples, with_sound ? 0.25f : 0.0f);
            rendered.fetch_add(samples / 2);
        },
        [](std::string_view) {});
    ASSERT_TRUE(stream) << stream.error();
    auto* queued = dynamic_cast<audio::QueuedOutput*>(stream->get());
    auto* counted = dynamic_cast<audio::StreamUnderruns*>(stream->get());
    ASSERT_NE(queued, nullptr);
    ASSERT_NE(counted, nullptr);
    ASSERT_TRUE((*recording)->play());
    ASSERT_TRUE((*stream)->play());
    const auto run_for = [&](std::uint64_t frames, const char* what) {
        const std::uint64_t until = rendered.load() + frames;
        const auto deadline = Clock::now() + 10s;
        while (rendered.load() < until && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
        ASSERT_GE(rendered.load(), until) << "waited 10 s for " << what;
    };
    const auto underruns_reach = [&](std::uint64_t n) {
        const auto deadline = Clock::now() + 10s;
        while (counted->underruns() < n && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
        return counted->underruns() >= n;
    };
    ASSERT_NO_FATAL_FAILURE(run_for(recorded_rate, "a second of silence"));

    stall_on_sound = true;
    (void)queued->drop_queued_silence();
    sound = true;
    EXPECT_TRUE(underruns_reach(1)) << "the start's late sound made no underrun";
    ASSERT_NO_FATAL_FAILURE(run_for(recorded_rate, "a second of sound"));
    stall = true;
    EXPECT_TRUE(underruns_reach(2)) << "the late callback in the sound made no underrun";
    ASSERT_NO_FATAL_FAILURE(run_for(recorded_rate, "a second of sound after the gap"));
    sound = false;
    ASSERT_NO_FATAL_FAILURE(run_for(recorded_rate / 2, "silence at the end"));
    const std::uint64_t underruns = counted->underruns(), in_silence = counted->underruns_in_silence();
    const double told_ms = static_cast<double>(counted->gap_nanos_in_sound()) / 1e6;
    stream->reset();
    std::this_thread::sleep_for(200ms);
    recording->reset();

    std::vector<float> heard;
    {
        std::lock_guard lock(recorded_mutex);
        heard = recorded;
    }
    const auto gaps = core::testing::silent_runs(heard, recorded_rate);
    std::string shown;
    for (const std::size_t gap : gaps) shown += " " + std::to_string(gap * 1000 / recorded_rate) + " ms";
    EXPECT_GE(in_silence, 1u) << "the start's late sound came after silence";
    EXPECT_EQ(underruns - in_silence, gaps.size())
        << "underruns not in silence against the gaps heard inside the sound:" << shown;
    EXPECT_EQ(gaps.size(), 1u) << shown;
    // The length told is the one heard, to within the way the server's notices take to the stream.
    double heard_ms = 0;
    for (const std::size_t gap : gaps) heard_ms += static_cast<double>(gap) * 1000 / recorded_rate;
    std::printf("[ gap ] told %.1f ms, heard %.1f ms\n", told_ms, heard_ms);
    EXPECT_NEAR(told_ms, heard_ms, 30.0) << "the gaps' length told against the gaps heard:" << shown;
    EXPECT_GT(told_ms, 0.0) << "no length told for a gap in the sound";
}

}  // namespace
}  // namespace platform
