// The spectrum's drain of the tap rings while audio threads push into them: two multiplexes share
// one tap (a track playing on a device and its backup twin) and push blocks under the producer
// claim, as the mixer does, while the analyser consumes both rings on this thread. Every drain is
// checked against an analyser fed the same samples alone, so a torn, reordered or lost sample in
// the window it analysed shows; the counts must add up at the end. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/playback/eq_tap.hpp"
#include "ui/windows/eq/eq_analyser.hpp"

namespace {

namespace eq = tolvane::ui::windows::eq;
namespace playback = tolvane::engine::playback;
using playback::SampleRing;

constexpr std::size_t block_frames = 256;

// Sample k of a ring's stream, a function of k alone: a push cut short by a full ring drops the
// rest of its block, and the next block carries on from the ring's own count.
float stream_value(std::uint64_t k, std::uint64_t seed) {
    const std::uint64_t h = (k + seed) * 0x9E3779B97F4A7C15ull;
    return static_cast<float>((h >> 40) & 0xFFFF) / 65536.0f - 0.5f;
}
constexpr std::uint64_t post_seed = 1;
constexpr std::uint64_t pre_seed = 0x5151;

struct Pushed {
    std::uint64_t post = 0;
    std::uint64_t pre = 0;
};

// One multiplex's audio thread: a block with something tapped takes (or keeps) the claim and
// pushes both signals; every eighth block has nothing and hands the claim back.
void produce(playback::EqTap& tap, std::uint64_t token, const std::atomic<bool>& stop, Pushed& pushed) {
    std::array<float, block_frames> block{};
    const auto push = [&](SampleRing& ring, std::uint64_t seed, std::uint64_t& count) {
        const std::uint64_t before = ring.written.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = stream_value(before + i, seed);
        playback::push_tap_values(ring, block);
        count += ring.written.load(std::memory_order_relaxed) - before;
    };
    for (std::uint64_t n = 0; !stop.load(std::memory_order_relaxed); ++n) {
        if (n % 8 == 7) {
            playback::release_eq_tap(tap, token);
        } else if (playback::claim_eq_tap(tap, token)) {
            push(*tap.post, post_seed, pushed.post);
            push(*tap.pre, pre_seed, pushed.pre);
        }
        std::this_thread::yield();
    }
    playback::release_eq_tap(tap, token);
}

// One signal's consumer and its single-threaded twin.
struct Drain {
    SampleRing& ring;
    std::uint64_t seed;
    eq::SpectrumAnalyser live{48000.0f};
    eq::SpectrumAnalyser alone{48000.0f};
    SampleRing copy{eq::spectrum_fft_size};
    int mismatches = 0;

    void run() {
        const std::uint64_t r0 = ring.read.load(std::memory_order_relaxed);
        (void)live.update(ring);
        const std::uint64_t r1 = ring.read.load(std::memory_order_relaxed);
        // The analyser looks at the newest 4096 of what it consumed; its twin gets exactly those.
        for (std::uint64_t k = r1 - std::min<std::uint64_t>(r1 - r0, eq::spectrum_fft_size); k < r1; ++k) {
            const float v = stream_value(k, seed);
            copy.push({&v, 1});
        }
        (void)alone.update(copy);
        if (!std::ranges::equal(live.points(), alone.points())) ++mismatches;
    }
};

TEST(EqTapDrainThreads, ConsumerDrainsBothRingsWhileTwoMultiplexesPush) {
    playback::EqTap tap;
    tap.target_kind = playback::EqTapTargetKind::Track;
    tap.post = std::make_shared<SampleRing>(playback::eq_tap_ring_values);
    tap.pre = std::make_shared<SampleRing>(playback::eq_tap_ring_values);
    std::atomic<bool> stop{false};
    std::array<Pushed, 2> pushed{};
    std::vector<std::thread> audio;
    for (std::uint64_t t = 0; t < 2; ++t) {
        audio.emplace_back(produce, std::ref(tap), t + 1, std::cref(stop), std::ref(pushed[t]));
    }

    Drain post{*tap.post, post_seed};
    Drain pre{*tap.pre, pre_seed};
    // At least 200 drains, and on until both rings have wrapped several times, so reads and writes
    // meet on the same slots however the machine shares its processors among the threads.
    const auto wrapped = [&] {
        return tap.post->written.load() > 4 * tap.post->capacity && tap.pre->written.load() > 4 * tap.pre->capacity;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int i = 0; i < 200 || (!wrapped() && std::chrono::steady_clock::now() < deadline); ++i) {
        post.run();
        pre.run();
        std::this_thread::yield();
    }
    EXPECT_TRUE(wrapped()) << "the audio threads did not wrap both rings four times within 120 s";
    stop.store(true, std::memory_order_relaxed);
    for (auto& thread : audio) thread.join();
    post.run();
    pre.run();

    EXPECT_EQ(post.mismatches, 0);
    EXPECT_EQ(pre.mismatches, 0);
    // Every accepted sample was consumed, and the claim let only one multiplex write at a time:
    // two writers racing on one ring would count more than it holds.
    EXPECT_EQ(pushed[0].post + pushed[1].post, tap.post->written.load());
    EXPECT_EQ(pushed[0].pre + pushed[1].pre, tap.pre->written.load());
    EXPECT_EQ(tap.post->read.load(), tap.post->written.load());
    EXPECT_EQ(tap.pre->read.load(), tap.pre->written.load());
    EXPECT_EQ(tap.producer.load(), 0u);
}

}  // namespace
