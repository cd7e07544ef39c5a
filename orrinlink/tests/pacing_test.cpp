/*
 * Feeds made-up tick arrivals to the pacing state and checks what it derives from them: the line
 * up to which the peer has asked for audio, the block period in use, and a straight-line fit of
 * the peer's clock against ours. Each tick passes through pace_on_tick, which first decides
 * whether to accept it, then updates line and period, and gathers arrivals into windows that each
 * give the fit one point. Time is passed in as a number, so no test waits. Ticks must be fed in
 * order, because the state carries over from one to the next.
 */
#include "orrinlink/pacing.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orrinlink {
namespace {

constexpr std::uint64_t ms = 1'000'000;
constexpr std::uint64_t t0 = 5'000 * ms;

// A peer playing blocks of `period` frames at 48 kHz; tick k arrives at t0 + k x the block's
// duration x (1 - ppm / 10^6) + delay (a peer clock `ppm` fast reaches its positions early).
struct Peer {
    PaceState state{48000};
    std::uint64_t period = 480;
    double ppm = 0;

    std::uint64_t arrival(std::uint64_t k, std::uint64_t delay = 0) const {
        const double block_ns = static_cast<double>(period) * 1e9 / 48000.0;
        // Worked out from k each time, so rounding does not add up. At 480 frames and 100 ppm a
        // block lasts 10 ms less 1,000 ns, so tick 100 arrives 999.9 ms after t0.
        return t0 + static_cast<std::uint64_t>(std::llround(static_cast<double>(k) * block_ns * (1 - ppm / 1e6))) + delay;
    }
    void tick(std::uint64_t k, std::uint64_t delay = 0) { pace_on_tick(state, arrival(k, delay), k * period, period); }
};

TEST(Pacing, TheFirstTickSetsTheLineAndTheReachBoundsTheNext) {
    PaceState first(48000);
    pace_on_tick(first, t0, 1'000'000'000, 256);
    EXPECT_EQ(first.refused, 0u);
    // The line is the end of the tick's block, position + period. A first tick may start anywhere,
    // as there is nothing yet to measure it against.
    EXPECT_EQ(first.line, 1'000'000'256u);

    // max_tick_end 48,000, the last good tick 0.5 s ago: reach = 24,000 + 48,000 + 4,800.
    struct Case {
        std::uint64_t position;
        std::uint32_t refused;
    };
    for (const Case c : {Case{76'800, 0}, Case{76'801, 1}}) {
        PaceState s(48000);
        // Ends at 47,744 + 256 = 48,000, the max_tick_end of the sum above. The limit of 76,800
        // applies to a tick's position, not to its end.
        pace_on_tick(s, t0, 47'744, 256);
        pace_on_tick(s, t0 + 500 * ms, c.position, 256);
        EXPECT_EQ(s.refused, c.refused) << c.position;
        // An accepted tick sets the refused count back to zero, so the count covers refusals in a
        // row.
        pace_on_tick(s, t0 + 500 * ms, 48'000, 256);
        EXPECT_EQ(s.refused, 0u) << c.position;
    }

    PaceState overflow(48000);
    // Position + period would pass the 64-bit range, so even a first tick is refused and no line
    // is set.
    pace_on_tick(overflow, t0, UINT64_MAX - 10, 256);
    EXPECT_EQ(overflow.refused, 1u);
    EXPECT_FALSE(overflow.line);

    PaceState zero(48000);
    pace_on_tick(zero, t0, 0, 256);
    pace_on_tick(zero, t0 + 500 * ms, 10'000'000, 256);
    const auto before = zero.refused;
    // A period of 0 is ignored altogether: it neither adds to the refused count nor clears it, and
    // the time of the last accepted tick stays.
    pace_on_tick(zero, t0 + ms, 512, 0);
    EXPECT_EQ(zero.refused, before);
    EXPECT_EQ(zero.last_accept_time, t0);
}

TEST(Pacing, ANewPeriodIsAdoptedAfterThreeTicksOrAtOnceWhenMuchLarger) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> periods;  // after a first tick of 256
        std::uint64_t period;
    };
    // The three ticks must come in a row. The limit for an immediate change is strictly more than
    // 4 x 256 = 1024.
    const Case cases[] = {
        {"two of 512", {512, 512}, 256},
        {"three of 512", {512, 512, 512}, 512},
        {"256 in between restarts the count", {512, 512, 256, 512, 512}, 256},
        {"1024 is not more than four times", {1024}, 256},
        {"1025 at once", {1025}, 1025},
    };
    for (const auto& c : cases) {
        PaceState s(48000);
        std::uint64_t position = 0;
        std::uint64_t now = t0;
        pace_on_tick(s, now, position, 256);
        position += 256;
        for (const auto p : c.periods) {
            now += 5 * ms;
            pace_on_tick(s, now, position, p);
            position += p;
        }
        EXPECT_EQ(s.period, c.period) << c.what;
    }
}

TEST(Pacing, AdoptingAPeriodMovesTheLineOntoItsGrid) {
    // Gives the first position at or after the line that lies a whole number of periods from the
    // anchor, which may be on either side. From anchor 2000 in steps of 300 the grid holds 800 and
    // 1100, so 1000 moves to 1100. A period of 0 has no grid and leaves the line alone.
    EXPECT_EQ(move_to_grid(1000, 2000, 300), 1100u);
    EXPECT_EQ(move_to_grid(1000, 500, 300), 1100u);
    EXPECT_EQ(move_to_grid(1100, 500, 300), 1100u);
    EXPECT_EQ(move_to_grid(7, 7, 0), 7u);

    PaceState s(48000);
    pace_on_tick(s, t0, 0, 256);  // line 256
    pace_on_tick(s, t0 + ms, 100, 1100);  // adopted at once, anchored at 100
    EXPECT_EQ(s.period, 1100u);
    EXPECT_EQ(s.period_anchor, 100u);
    EXPECT_EQ(s.line, 1200u);
}

TEST(Pacing, WindowsLastFourPeriodsOrEightMilliseconds) {
    struct Case {
        std::uint64_t period;
        std::uint64_t ticks_to_first_point;  // ticks after the one that opens the first window
    };
    // 480 frames last 10 ms, so the window closes four ticks later, at 40 ms. 256 frames last 5.33
    // ms, and the second later tick, at 10.67 ms, is the first past 8 ms.
    for (const Case c : {Case{480, 4}, Case{256, 2}}) {
        Peer peer;
        peer.period = c.period;
        std::uint64_t k = 0;
        peer.tick(k);
        while (peer.state.fit.count == 0 && k < 100) peer.tick(++k);
        EXPECT_EQ(k, c.ticks_to_first_point) << c.period;
    }
}

TEST(Pacing, TheFitFindsTheDriftAndPredictsThePeerPosition) {
    Peer peer;
    peer.ppm = 100;
    std::uint64_t k = 0;
    peer.tick(k);
    EXPECT_EQ(peer.state.fit.points[0].y, 0.0);
    while (peer.state.fit.count < 7) peer.tick(++k);
    // Seven points are still too few for an answer; the eighth makes a position available.
    EXPECT_FALSE(peer_position_at(peer.state, peer.arrival(k)));
    EXPECT_FALSE(drift_ppm(peer.state));
    while (peer.state.fit.count < 8) peer.tick(++k);
    ASSERT_TRUE(peer_position_at(peer.state, peer.arrival(k)));
    while (peer.state.fit.count < 200) peer.tick(++k);
    ASSERT_TRUE(drift_ppm(peer.state));
    EXPECT_NEAR(*drift_ppm(peer.state), 100.0, 0.5);
    // Looks 100 ticks, about one second, ahead. At 100 ppm, leaving out the drift would miss by
    // 4.8 frames, more than the 2 allowed.
    const auto predicted = peer_position_at(peer.state, peer.arrival(k + 100));
    ASSERT_TRUE(predicted);
    EXPECT_NEAR(static_cast<double>(*predicted), static_cast<double>((k + 100) * 480), 2.0);
}

TEST(Pacing, AFitWithOnePointHasNoSlope) {
    DriftFit fit;
    drift_fit_push(fit, 1000, 5.0);
    // Both points share one x, so a slope would mean dividing by zero; the fit falls back to a
    // flat line through the mean, (5 + 9) / 2 = 7.
    drift_fit_push(fit, 1000, 9.0);
    EXPECT_EQ(fit.slope, 0.0);
    EXPECT_EQ(fit.intercept, 7.0);
    // The fit keeps the newest 256 of the 302 points. The two at x = 1000 drop out, or the slope
    // could not come back to 2.
    for (std::int64_t x = 0; x < 300; ++x) drift_fit_push(fit, x, 2.0 * static_cast<double>(x));
    EXPECT_EQ(fit.count, 256u);
    EXPECT_NEAR(fit.slope, 2.0, 1e-9);
    EXPECT_NEAR(fit.at(299), 598.0, 1e-6);
}

// Steady ticks for 13 windows (the 13th closes on tick 52); from tick 52 on the ticks the test
// asks for arrive 300 us late.
struct StepRun {
    Peer peer;
    std::size_t count_before = 0;
    std::int64_t base_before = 0;

    void clean_windows() {
        for (std::uint64_t k = 0; k < 52; ++k) peer.tick(k);
        // Tick 52 also opens the next window, so it is late already and that window holds late
        // ticks only.
        peer.tick(52, 300'000);
        count_before = peer.state.fit.count;
        base_before = peer.state.base_offset;
    }
    // Sends ticks from `from` up to but not including `to`.
    void late(std::uint64_t from, std::uint64_t to) {
        for (std::uint64_t k = from; k < to; ++k) peer.tick(k, 300'000);
    }
};

TEST(Pacing, AStepOfTheOffsetIsHeldBackThenTakenOnTheThirdAgreeingWindow) {
    StepRun run;
    run.clean_windows();
    ASSERT_GE(run.count_before, 9u);
    run.late(53, 57);  // closes the window of tick 52
    EXPECT_EQ(run.peer.state.fit.count, run.count_before);
    EXPECT_EQ(run.peer.state.outlier_count, 1u);
    run.late(57, 61);
    EXPECT_EQ(run.peer.state.outlier_count, 2u);
    run.late(61, 65);
    EXPECT_EQ(run.peer.state.outlier_count, 0u);
    // The three windows held back are added together once the step is accepted, so none is lost.
    EXPECT_EQ(run.peer.state.fit.count, run.count_before + 3);
    // Later arrivals lower the offset. The base takes up the whole step, which is why the
    // intercept below stays near zero instead of jumping.
    EXPECT_EQ(run.peer.state.base_offset, run.base_before - 300'000);
    EXPECT_NEAR(run.peer.state.fit.intercept, 0.0, 1.0);
}

TEST(Pacing, AnAgreeingWindowBetweenOutliersClearsThem) {
    StepRun run;
    run.clean_windows();
    run.late(53, 57);
    ASSERT_EQ(run.peer.state.outlier_count, 1u);
    // Back on time: the one late window counts as a passing delay, so the base offset must not
    // move.
    for (std::uint64_t k = 57; k < 70; ++k) run.peer.tick(k);
    EXPECT_EQ(run.peer.state.outlier_count, 0u);
    EXPECT_GT(run.peer.state.fit.count, run.count_before);
    EXPECT_EQ(run.peer.state.base_offset, run.base_before);
}

}  // namespace
}  // namespace orrinlink
