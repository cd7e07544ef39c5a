// The form lets a click have 0 beats per bar: the rendered click then has no accent and never
// divides by the bar, like a bar of one beat; from two beats up the first beat of each bar is the
// accent.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "engine/playback/feeder.hpp"
#include "engine/playback/track_file_open.hpp"

namespace {

namespace playback = tolvane::engine::playback;

// Four beats at 120 BPM and 48 kHz, rendered whole.
std::vector<float> four_beats(std::uint32_t beats_per_bar) {
    playback::TrackFileOpenJob job;
    job.click = playback::ClickParameters{};
    job.click->beats = 4;
    job.click->beats_per_bar = beats_per_bar;
    job.decode_ahead = core::Duration::from_secs(4);
    job.sample_rate = 48000;
    auto opened = playback::open_track_file_task(job);
    if (!opened) return {};
    while (!opened->feeder->done) playback::feed_track(*opened->feeder, 1 << 20);
    std::vector<float> out(opened->ring->available());
    opened->ring->pop(out);
    return out;
}

TEST(ClickBars, BelowTwoBeatsPerBarEveryBeatSoundsTheSame) {
    for (const std::uint32_t beats_per_bar : {0u, 1u, 2u, 4u}) {
        const std::vector<float> out = four_beats(beats_per_bar);
        ASSERT_EQ(out.size(), 96000u) << beats_per_bar;
        const std::span<const float> all(out);
        auto beat = [&](std::size_t n) { return all.subspan(n * 24000, 2000); };
        auto same = [](std::span<const float> a, std::span<const float> b) {
            return std::equal(a.begin(), a.end(), b.begin(), b.end());
        };
        const bool accented = beats_per_bar >= 2;
        EXPECT_NE(same(beat(0), beat(1)), accented) << beats_per_bar << " beats per bar";
        EXPECT_TRUE(same(beat(1), beat(3))) << beats_per_bar;
        EXPECT_EQ(same(beat(0), beat(2)), beats_per_bar != 4) << beats_per_bar;
    }
}

}  // namespace
