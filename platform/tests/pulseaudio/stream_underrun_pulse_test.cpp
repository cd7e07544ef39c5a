// A PulseAudio output stream counts the times the server ran out of what it had written: a data
// callback that comes too late is one, and the drop of queued silence at a start, which empties
// the server's queue on purpose, is none.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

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
}

}  // namespace
}  // namespace platform
