/*
 * Checks the equalizer that runs on live audio: how a new filter chain takes over from the old
 * one, how bad samples are contained, and whether the block path matches the sample path.
 * Installing a chain starts a 2048-frame crossfade held in the EqRuntime and shared by its channel
 * slots, while filter memory is kept per slot. In sample mode begin_eq_frame comes first in each
 * frame, then run_eq_sample for each slot. Several tests set crossfade_left to 0 by hand to look
 * at the new filter alone.
 */
#include "engine/playback/eq_runtime.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tolvane::engine::playback {
namespace {

// A one-section chain that scales by `gain` (b0 only).
EqChain gain_chain(float gain, std::uint32_t sections = 1) {
    EqChain chain;
    // Only the first section carries the gain and the rest pass the signal through, so the section
    // count can vary without changing the output level.
    for (std::uint32_t i = 0; i < sections; ++i) chain.push(EqSection{i == 0 ? gain : 1.0f, 0, 0, 0, 0});
    return chain;
}

float frame(EqRuntime& eq, float x, unsigned slot = 0) {
    begin_eq_frame(eq);
    return run_eq_sample(eq, slot, x);
}

TEST(EqRuntime, ChangeCrossfadesLinearlyOver2048Frames) {
    EqRuntime eq = new_eq_runtime();
    EXPECT_FALSE(eq_runtime_is_active(eq));
    install_eq_chain(eq, gain_chain(2.0f));  // from flat: old = x, new = 2x
    EXPECT_EQ(eq.crossfade_left, 2048u);
    // The weight of the old signal falls by 1/2048 per frame and has already dropped once in the
    // first: 2 - 2047/2048, about 1.0005.
    EXPECT_FLOAT_EQ(frame(eq, 1.0f), 2.0f + (2047.0f / 2048.0f) * (1.0f - 2.0f));
    EXPECT_FLOAT_EQ(frame(eq, 1.0f), 2.0f + (2046.0f / 2048.0f) * (1.0f - 2.0f));
    // Runs frames 3 to 2047, so the next call is the last one of the fade.
    for (int i = 2; i < 2047; ++i) frame(eq, 1.0f);
    EXPECT_EQ(frame(eq, 1.0f), 2.0f);  // frame 2048: the new filter alone
    EXPECT_EQ(eq.crossfade_left, 0u);
    EXPECT_TRUE(eq_runtime_is_active(eq));
    // Re-installing an equal chain changes nothing.
    install_eq_chain(eq, gain_chain(2.0f));
    EXPECT_EQ(eq.crossfade_left, 0u);
}

TEST(EqRuntime, ChangesDuringACrossfadeReplaceOrPark) {
    EqRuntime eq = new_eq_runtime();
    install_eq_chain(eq, gain_chain(2.0f));
    frame(eq, 1.0f);
    // With the same section count the coefficients are swapped under the running fade, which goes
    // on from 2047 and does not start over.
    install_eq_chain(eq, gain_chain(3.0f));  // same count: replaced in place
    EXPECT_EQ(eq.active.chain.sections[0].b0, 3.0f);
    EXPECT_EQ(eq.crossfade_left, 2047u);
    EXPECT_FALSE(eq.parked);
    // A chain with another section count cannot take over the filter memory in place, so it waits
    // until the running fade is done.
    install_eq_chain(eq, gain_chain(4.0f, 2));  // other count: parked
    ASSERT_TRUE(eq.parked);
    // 2047 frames are left. The loop takes 2046 of them, and the next call ends the fade.
    for (int i = 1; i < 2047; ++i) frame(eq, 1.0f);
    // The frame where the running fade ends promotes the parked chain: that frame is the old
    // filter alone (3x), then a new 2048-frame fade towards 4x.
    EXPECT_FLOAT_EQ(frame(eq, 1.0f), 3.0f);
    EXPECT_EQ(eq.crossfade_left, 2048u);
    EXPECT_FALSE(eq.parked);
    install_eq_chain(eq, gain_chain(5.0f, 3));
    // The active chain has two sections since the promotion, so this one replaces it directly. The
    // waiting three-section chain is older than this request and must not come back later.
    install_eq_chain(eq, gain_chain(6.0f, 2));  // the active count discards the parked chain
    EXPECT_FALSE(eq.parked);
}

TEST(EqRuntime, NonFiniteOutputClearsOnlyThatSlot) {
    EqRuntime eq = new_eq_runtime();
    EqChain chain;
    // With the feedback a1 = -0.5, an input of 1 leaves a nonzero value in the state, so clearing
    // it can be told apart from never having been used.
    chain.push(EqSection{0.5f, 0.5f, 0.0f, -0.5f, 0.0f});  // has memory
    install_eq_chain(eq, chain);
    eq.crossfade_left = 0;  // steady
    frame(eq, 1.0f, 0);
    run_eq_sample(eq, 1, 1.0f);
    // The NaN must come out as 0 and leave no trace in slot 1's state, where feedback would keep
    // it alive in every later sample. Slot 0 keeps its memory.
    EXPECT_EQ(run_eq_sample(eq, 1, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(eq.active.state[1][0][0], 0.0f);
    EXPECT_NE(eq.active.state[0][0][0], 0.0f);
    // Tiny state values flush to zero instead of going subnormal.
    EqRuntime tail = new_eq_runtime();
    EqChain decay;
    decay.push(EqSection{1.0f, 0.0f, 0.0f, -0.5f, 0.0f});
    install_eq_chain(tail, decay);
    tail.crossfade_left = 0;
    run_eq_sample(tail, 0, 1.0f);
    // Each zero input halves the state, 0.5, 0.25 and so on, so it would pass through the
    // subnormal range.
    for (int i = 0; i < 200; ++i) run_eq_sample(tail, 0, 0.0f);
    EXPECT_EQ(tail.active.state[0][0][0], 0.0f);
}

TEST(EqRuntime, BlockRunGivesTheSameValuesAsFrameByFrame) {
    Equalizer config;
    for (float hz : {80.0f, 700.0f, 3000.0f}) config.band.push_back(Band{BandType::Peak, hz, 9.0f, 2.0f, true, CutKind::Butterworth, 12});
    config.band.push_back(Band{BandType::LowCut, 40.0f, 0.0f, 0.7f, true, CutKind::Butterworth, 24});
    const EqChain chain = build_eq_chain(config, 48000.0f);
    // Makes sure the low cut really added sections to the three peaks.
    ASSERT_GT(chain.count, 3u);
    for (bool pair : {false, true}) {
        EqRuntime framewise = new_eq_runtime();
        install_eq_chain(framewise, chain);  // starts with a crossfade from flat
        // Copied after the install, so both runtimes start with the same chain, the same empty
        // memory and the full crossfade ahead.
        EqRuntime blockwise = framewise;
        std::vector<float> left(6000), right(6000);
        std::uint32_t noise = 12345;
        for (std::size_t i = 0; i < left.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            left[i] = static_cast<float>(noise >> 8) * 1.1920929e-7f - 1.0f;
            // Half the level with every seventh sample inverted, so swapped or shared channel
            // state would show up.
            right[i] = 0.5f * left[i] * (i % 7 == 0 ? -1.0f : 1.0f);
        }
        // Both bad samples come after the fade. 4000 is the first sample of a run and 4500 lies in
        // the middle of it.
        left[4000] = std::numeric_limits<float>::infinity();  // clears slot 0 mid-run
        right[4500] = std::numeric_limits<float>::quiet_NaN();
        std::vector<float> expected_left = left, expected_right = right;
        for (std::size_t i = 0; i < left.size(); ++i) {
            // Called once for both channels, since a second call would advance the shared
            // crossfade twice in one frame.
            begin_eq_frame(framewise);
            expected_left[i] = run_eq_sample(framewise, 0, left[i]);
            if (pair) expected_right[i] = run_eq_sample(framewise, 1, right[i]);
        }
        // The fade ends after frame 2048, inside the third run, so the block path has to change
        // over in the middle of a block.
        for (std::size_t at = 0; at < left.size(); at += 1000) {  // in runs, as blocks do
            run_eq_block(blockwise, left.data() + at, pair ? right.data() + at : nullptr, 1000);
        }
        EXPECT_EQ(left, expected_left);
        // Without a pair the right signal is never filtered and still holds its NaN, which would
        // not compare equal to itself.
        if (pair) {
            EXPECT_EQ(right, expected_right);
        }
        // Compares the bits of the filter memory, so a difference that has not reached the output
        // yet is found too.
        EXPECT_EQ(std::memcmp(&blockwise.active.state, &framewise.active.state, sizeof framewise.active.state), 0);
    }
}

// The fast path reorders the additions inside a section; it must stay within float rounding of
// the textbook transposed direct form II cascade computed in double.
TEST(EqRuntime, BlockRunStaysWithinRoundingOfADoubleReference) {
    Equalizer config;
    for (float hz : {100.0f, 500.0f, 2000.0f, 8000.0f}) config.band.push_back(Band{BandType::Peak, hz, 6.0f, 1.0f, true, CutKind::Butterworth, 12});
    config.band.push_back(Band{BandType::HighCut, 12000.0f, 0.0f, 0.7f, true, CutKind::Butterworth, 24});
    const EqChain chain = build_eq_chain(config, 48000.0f);
    EqRuntime eq = new_eq_runtime();
    install_eq_chain(eq, chain);
    // The reference has no crossfade, so the runtime must start in the settled state.
    eq.crossfade_left = 0;
    std::vector<float> left(80 * 256), right(80 * 256);
    std::uint32_t noise = 777;
    for (std::size_t i = 0; i < left.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        left[i] = static_cast<float>(noise >> 8) * 1.1920929e-7f - 1.0f;
        right[i] = -0.25f * left[i];
    }
    // Copied before run_eq_block overwrites left and right in place.
    std::vector<double> reference[2] = {{left.begin(), left.end()}, {right.begin(), right.end()}};
    for (auto& signal : reference) {
        // Filters the whole signal through one section and then through the next. This equals
        // running all sections sample by sample, because each one depends only on its own input
        // and memory.
        for (std::uint32_t k = 0; k < chain.count; ++k) {
            const EqSection& c = chain.sections[k];
            double s1 = 0.0, s2 = 0.0;
            for (double& x : signal) {
                const double y = c.b0 * x + s1;
                // Uses s2 from the previous sample, so it has to come before the line that updates
                // s2.
                s1 = c.b1 * x - c.a1 * y + s2;
                s2 = c.b2 * x - c.a2 * y;
                x = y;
            }
        }
    }
    for (std::size_t at = 0; at < left.size(); at += 256) run_eq_block(eq, left.data() + at, right.data() + at, 256);
    double worst[2] = {0.0, 0.0};
    for (std::size_t i = 0; i < left.size(); ++i) {
        worst[0] = std::max(worst[0], std::fabs(left[i] - reference[0][i]));
        worst[1] = std::max(worst[1], std::fabs(right[i] - reference[1][i]));
    }
    EXPECT_LT(worst[0], 1e-4);
    // The right input is a quarter of the left in size, and in a linear filter the rounding error
    // shrinks with it.
    EXPECT_LT(worst[1], 0.25 * 1e-4);
}

TEST(EqRuntime, RealBandsOfTheDesignRun) {
    Equalizer eq_config;
    eq_config.band.push_back(Band{BandType::Peak, 1000.0f, 6.0f, 1.0f, true, CutKind::Butterworth, 12});
    EqRuntime eq = new_eq_runtime();
    install_eq_chain(eq, build_eq_chain(eq_config, 48000.0f));
    eq.crossfade_left = 0;
    // A 1 kHz sine is raised by about 6 dB once settled.
    float peak = 0.0f;
    for (int i = 0; i < 48000; ++i) {
        const float y = run_eq_sample(eq, 0, std::sin(6.2831855f * 1000.0f * static_cast<float>(i) / 48000.0f));
        // Skips the first half second, where the filter is still settling. A gain of 6 dB is
        // 10^(6/20), about 1.995.
        if (i > 24000) peak = std::max(peak, std::fabs(y));
    }
    EXPECT_NEAR(peak, 1.995f, 0.05f);
}

}  // namespace
}  // namespace tolvane::engine::playback
