/*
 * Exercises the two queues between the control, feeder and audio threads: BoundedQueue, with many
 * producers and one consumer, and SampleRing, with one of each. For each, a single-threaded test
 * fixes the rules for full and empty, and a threaded test checks that nothing is lost or
 * reordered. The threaded consumers loop until the expected number has arrived, so a lost item
 * shows up as a hang rather than a failed check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/playback/bounded_queue.hpp"
#include "engine/playback/sample_ring.hpp"

namespace tolvane::engine::playback {
namespace {

TEST(BoundedQueue, FullQueueRefusesAndKeepsTheValue) {
    BoundedQueue<std::unique_ptr<int>> queue(4);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(queue.try_push(std::make_unique<int>(i)));
    auto extra = std::make_unique<int>(99);
    // A refused push must leave the caller's pointer alone, even though it was passed with
    // std::move, so the caller can retry or clean up.
    EXPECT_FALSE(queue.try_push(std::move(extra)));
    ASSERT_TRUE(extra);  // not taken
    std::unique_ptr<int> out;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(queue.try_pop(out));
        EXPECT_EQ(*out, i);  // first in, first out
    }
    EXPECT_FALSE(queue.try_pop(out));
    EXPECT_TRUE(queue.try_push(std::move(extra)));  // room again after the drain
}

TEST(BoundedQueue, ManyProducersOneConsumerLoseNothing) {
    BoundedQueue<std::uint64_t> queue(1024);
    constexpr int producers = 4;
    constexpr std::uint64_t per_producer = 20000;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (std::uint64_t i = 0; i < per_producer; ++i) {
                // The producer sits in the high 32 bits and its running number in the low ones:
                // producer 2, item 5 is 0x200000005. The consumer can thus check each producer's
                // order separately.
                std::uint64_t v = (static_cast<std::uint64_t>(p) << 32) | i;
                while (!queue.try_push(std::move(v))) std::this_thread::yield();
            }
        });
    }
    std::vector<std::uint64_t> next(producers, 0);
    std::uint64_t received = 0;
    while (received < producers * per_producer) {
        std::uint64_t v;
        if (!queue.try_pop(v)) continue;
        const auto p = v >> 32;
        EXPECT_EQ(v & 0xffffffffu, next[p]);  // per-producer order kept
        next[p] = (v & 0xffffffffu) + 1;
        ++received;
    }
    for (auto& t : threads) t.join();
}

TEST(SampleRing, CapacityIsAPowerOfTwoAndPushTakesWhatFits) {
    EXPECT_EQ(SampleRing(57600).capacity, 65536u);
    EXPECT_EQ(SampleRing(2880000).capacity, 4194304u);
    EXPECT_EQ(SampleRing(0).capacity, 2u);
    SampleRing ring(4);
    const float values[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ring.push(values), 4u);
    EXPECT_EQ(ring.free_space(), 0u);
    float out[3];
    EXPECT_EQ(ring.pop(out), 3u);
    EXPECT_EQ(out[2], 3.0f);
    // Three slots are free after the pop. Positions keep counting up, so samples 4 and 5 land in
    // slots 0 and 1 and are still read as at(4) and at(5).
    EXPECT_EQ(ring.push(std::span<const float>(values + 4, 2)), 2u);  // wraps
    EXPECT_EQ(ring.at(4), 5.0f);
    EXPECT_EQ(ring.at(5), 6.0f);
    EXPECT_EQ(ring.available(), 3u);
}

TEST(SampleRing, ProducerAndConsumerThreadsSeeEverySampleInOrder) {
    SampleRing ring(256);
    constexpr std::uint64_t total = 200000;
    std::thread producer([&] {
        std::uint64_t n = 0;
        float chunk[64];
        while (n < total) {
            const std::uint64_t k = std::min<std::uint64_t>(64, total - n);
            for (std::uint64_t i = 0; i < k; ++i) chunk[i] = static_cast<float>((n + i) % 1000);
            // The ring may take only part of a chunk. Advancing by the accepted count makes the
            // next round rebuild the rest from the right number.
            n += ring.push(std::span<const float>(chunk, k));
        }
        ring.producer_done.store(true, std::memory_order_release);
    });
    std::uint64_t seen = 0;
    float buffer[100];
    while (seen < total) {
        const auto k = ring.pop(buffer);
        for (std::uint64_t i = 0; i < k; ++i) ASSERT_EQ(buffer[i], static_cast<float>((seen + i) % 1000));
        seen += k;
    }
    producer.join();
}

}  // namespace
}  // namespace tolvane::engine::playback
