// A PulseAudio output stream drops the silence it has queued when asked, so a start is heard
// without waiting behind it, and never drops a queue that holds sound. Told apart by how many
// frames the stream was asked for beyond real time: each drop makes the server ask for a whole
// buffer again, while a stream that drops nothing is never more than its buffer ahead. A slow
// machine only makes the stream fall behind, so neither bound depends on its speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/audio_host.hpp"
#include "platform/pulse_playback_buffer.hpp"
#include "platform/queued_output.hpp"
#include "platform/testing/pulse_null_sink.hpp"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t rate = 48000;
constexpr std::uint32_t buffer_frames = 512;
constexpr std::uint64_t queue_frames = audio::playback_buffer(buffer_frames, 8).tlength / 8;
constexpr int drops = 20;

TEST(PulseQueuedSilence, DropsAQueueOfSilenceAndKeepsAQueueWithSound) {
    testing::PulseNullSink sink("tolvane_queued_silence");
    ASSERT_TRUE(sink.loaded());
    for (const bool sound : {false, true}) {
        SCOPED_TRACE(sound ? "the stream plays sound" : "the stream plays silence");
        auto listed = testing::listed_output_device(sink);
        ASSERT_TRUE(listed) << listed.error();
        const std::unique_ptr<audio::AudioDevice> device = std::move(*listed);

        std::atomic<std::uint64_t> rendered{0};
        audio::StreamConfig config;
        config.channels = 2;
        config.sample_rate = rate;
        config.buffer_frames = buffer_frames;
        auto stream = device->build_output_stream(
            config,
            [&](void* data, std::size_t samples, audio::SampleFormat, const audio::CallbackTimes&) {
                std::fill_n(static_cast<float*>(data), samples, sound ? 0.25f : 0.0f);
                rendered.fetch_add(samples / 2);
            },
            [](std::string_view) {});
        ASSERT_TRUE(stream) << stream.error();
        auto* queued = dynamic_cast<audio::QueuedOutput*>(stream->get());
        ASSERT_NE(queued, nullptr) << "a PulseAudio stream offers to drop its queued silence";
        ASSERT_TRUE((*stream)->play());

        auto wait_for = [&](std::uint64_t frames, const char* what) {
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (rendered.load() < frames && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_GE(rendered.load(), frames) << "waited 10 s for " << what;
        };
        wait_for(3 * queue_frames, "the stream to run");
        const auto began = Clock::now();
        const std::uint64_t first = rendered.load();
        for (int i = 0; i < drops; ++i) {
            const std::uint64_t before = rendered.load();
            const auto left = queued->drop_queued_silence();
            // A drop leaves the sink's own buffer: less than the queue it dropped.
            if (sound) {
                EXPECT_FALSE(left) << "a drop of a queue with sound was reported";
            } else {
                EXPECT_TRUE(left) << "a queue of silence was kept";
                if (left) {
                    EXPECT_LT(*left, queue_frames * 1'000'000'000ull / rate) << "the latency left is the whole queue's";
                }
            }
            wait_for(before + queue_frames, "the stream to be asked for a buffer after a drop");
        }
        const double real_frames = std::chrono::duration<double>(Clock::now() - began).count() * rate;
        const double ahead = static_cast<double>(rendered.load() - first) - real_frames;
        if (sound) {
            EXPECT_LT(ahead, 2.0 * queue_frames) << "a queue with sound was dropped";
        } else {
            EXPECT_GT(ahead, drops / 2.0 * queue_frames) << "the queued silence was not dropped";
        }
    }
}

}  // namespace
}  // namespace platform
