// The live EQ and envelope slots: a writer replaces both while the callback renders, and the
// callback neither allocates, frees nor waits, and always plays a whole published value.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "alloc_guard.hpp"
#include "mixer_harness.hpp"

namespace tolvane::engine::playback {
namespace {

using test::Mixer;
using test::TrackOptions;

TEST(LiveSlot, TheCallbackTakesEachValueOnceAndAWriterFreesOnlyWhatWasNeverTaken) {
    LiveSlot<int> slot;
    EXPECT_EQ(slot.take(), nullptr);
    slot.store(std::make_shared<const int>(1));
    const auto second = std::make_shared<const int>(2);
    slot.store(second);  // the box holding 1 was never taken: freed here
    EXPECT_EQ(*slot.load(), 2);
    auto taken = slot.take();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->value, second);
    EXPECT_EQ(slot.take(), nullptr);
    EXPECT_EQ(*slot.load(), 2);
}

TEST(LiveSlot, WriterReplacesEqAndEnvelopeWhileTheCallbackRenders) {
    Mixer mixer(2, 48000);
    TrackOptions o;
    o.frames = 48000;
    o.ring_capacity = 48000 * 2;
    o.producer_done = false;
    o.sample = [](std::uint64_t, std::uint64_t) { return 0.5f; };
    auto track = mixer.add(o);
    // Two envelopes of a constant level and two identity EQs: any block plays 0.5 or 0.25.
    const auto loud = std::make_shared<const Envelope>(Envelope{{0.0f, 0.0f}, {100.0f, 0.0f}});
    const auto soft = std::make_shared<const Envelope>(Envelope{{0.0f, -6.0206f}, {100.0f, -6.0206f}});
    const auto eq_off = std::make_shared<const Equalizer>(Equalizer{false, {}});
    const auto eq_on = std::make_shared<const Equalizer>(Equalizer{true, {}});
    std::atomic<bool> done{false};
    const int heap_calls_at_start = tolvane::test::audio_thread_heap_calls.load();
    std::atomic<int> bad_values{0};
    std::atomic<int> blocks{0};

    std::thread callback([&] {
        std::vector<float> device(256 * 2);
        while (!done.load()) {
            {
                tolvane::test::AudioThreadScope audio_thread;
                render_block<FormatF32>(device, mixer.state, 2, 48000, mixer.links());
            }
            for (float v : device) {
                if (std::abs(v - 0.5f) > 1e-3f && std::abs(v - 0.25f) > 1e-3f) ++bad_values;
            }
            ++blocks;
            track.ring->push(std::vector<float>(256 * 2, 0.5f));  // keep the ring fed
        }
    });
    for (int i = 0; i < 100'000; ++i) {
        track.state->eq.store(i % 2 ? eq_on : eq_off);
        track.state->envelope.store(i % 2 ? soft : loud);
        mixer.release_retired();
    }
    while (blocks.load() < 20) std::this_thread::yield();
    done = true;
    callback.join();
    mixer.release_retired();

    EXPECT_EQ(tolvane::test::audio_thread_heap_calls.load(), heap_calls_at_start);
    EXPECT_EQ(bad_values.load(), 0);
}

}  // namespace
}  // namespace tolvane::engine::playback
