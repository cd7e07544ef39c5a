// Play planning: the loop crossfade limit, the origin shift and pre-roll of a loop replay, track
// crossfades between chained tracks, and start points inside the cue.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/playback/play_plan.hpp"

namespace playback_test {
namespace {

namespace playback = tolvane::engine::playback;
namespace engine = tolvane::engine;
using core::Duration;
using engine::Trigger;

// With file_seconds left at 0 the file ends exactly where the track does and no end point is set.
// A larger value sets an end point and leaves audio after it for a post-roll: start 1 s, 10 s
// played and a 20 s file leave 9 s. The default trigger chains the track to the one before it.
engine::Track audio(const std::string& id, double seconds, Trigger trigger = Trigger::AfterPreviousWithDelay,
                    Duration file_start = {}, double file_seconds = 0.0) {
    engine::AudioTrack a;
    a.output = "out";
    a.start = file_start;
    engine::SourceInfo info;
    info.samplerate = 48000;
    info.frames = static_cast<std::uint64_t>((file_seconds > 0 ? file_seconds : seconds + file_start.as_secs_f64()) * 48000);
    a.sourceinfo = info;
    if (file_seconds > 0) a.end = file_start.saturating_add(Duration::from_secs_f64(seconds));
    engine::Track t;
    t.id = id;
    t.trigger = trigger;
    t.kind = a;
    return t;
}

// The reference points into the given plan, so with a temporary plan it may be used only within
// the same expression. A track that was passed over has no plan, and asking for it throws.
const playback::TrackPlan& plan_of(const playback::CuePlan& plan, const std::string& id) {
    for (const auto& p : plan.plans) {
        if (p.track.id == id) return p;
    }
    throw std::logic_error("no plan");
}

// Lets every tag condition hold, so that no track drops out of a plan because of its tags.
const engine::TagTest all_hold = [](const engine::TrackTag&) { return true; };

TEST(PlayPlan, LoopCrossfadeIsLimitedToHalfThePlayLengthLessThreeQuarters) {
    // The 0.75 s comes off before halving: (6 - 0.75) / 2 = 2.625 s.
    EXPECT_EQ(playback::limited_loop_crossfade(Duration::from_secs(4), Duration::from_secs(6)), Duration::from_millis(2625));
    EXPECT_EQ(playback::limited_loop_crossfade(Duration::from_secs(1), Duration::from_secs(6)), Duration::from_secs(1));
    // A play length below 0.75 s gives zero rather than a negative span; at 0.75 s the formula
    // itself reaches zero.
    EXPECT_EQ(playback::limited_loop_crossfade(Duration::from_secs(4), Duration::from_millis(749)), Duration{});
    EXPECT_EQ(playback::limited_loop_crossfade(Duration::from_secs(4), Duration::from_millis(750)), Duration{});

    engine::Cue cue;
    cue.loop = true;
    cue.loopcrossfade = Duration::from_secs(4);
    cue.tracks = {audio("a", 6.0)};
    const auto plan = playback::plan_cue(cue, {}, all_hold);
    EXPECT_EQ(plan.play_length, Duration::from_secs(6));
    EXPECT_EQ(plan.loop_overlap, Duration::from_millis(2625));
    EXPECT_EQ(plan_of(plan, "a").fade_out_override, Duration::from_millis(2625));  // it reaches the end
    EXPECT_EQ(plan_of(plan, "a").fade_in_minimum, Duration{});                    // no replay yet
}

TEST(PlayPlan, AReplayWithCrossfadeOutPreRollsFromBeforeTheStartPoint) {
    engine::Cue cue;
    cue.loop = true;
    cue.loopcrossfadeout = true;
    cue.loopcrossfade = Duration::from_secs(2);
    // The crossfade asks for 2 s before each start point, but this file has only 1 s there and the
    // next one 0.5 s. What the file has sets the pre-roll.
    auto first = audio("first", 10.0, Trigger::ImmediateWithDelay, Duration::from_secs(1), 20.0);
    auto second = audio("second", 8.0, Trigger::ImmediateWithDelay, Duration::from_millis(500), 20.0);
    cue.tracks = {first, second};
    const auto plan = playback::plan_cue(cue, {std::nullopt, 0.0, true, true}, all_hold);
    // The origin moves by the longest pre-roll, so that both start points still fall on the same
    // moment. A track then starts at the shift less its own pre-roll: 1 - 1 = 0 s for the first, 1
    // - 0.5 = 0.5 s for the second.
    EXPECT_EQ(plan.origin_shift, Duration::from_secs(1));
    const auto& f = plan_of(plan, "first");
    EXPECT_EQ(f.pre_roll, Duration::from_secs(1));
    EXPECT_EQ(f.fade_in_minimum, Duration::from_secs(1));
    EXPECT_EQ(f.start, Duration{});
    const auto& s = plan_of(plan, "second");
    EXPECT_EQ(s.pre_roll, Duration::from_millis(500));
    EXPECT_EQ(s.start, Duration::from_millis(500));
    // The longest track reaches the end and rolls on into what follows its end point.
    EXPECT_EQ(f.post_roll, Duration::from_secs(2));
    EXPECT_EQ(f.fade_out_override, Duration::from_secs(2));
    // 1 s of pre-roll, 10 s between the start and end points and 2 s of post-roll.
    EXPECT_EQ(f.length, Duration::from_secs(13));
    EXPECT_DOUBLE_EQ(f.start_fraction, 1.0 / 13.0);
    // The second track ends 2 s before the cue does, so it gets no post-roll although its file
    // goes on after the end point.
    EXPECT_EQ(s.post_roll, Duration{});
}

TEST(PlayPlan, ChainedTracksCrossfadeByTheTrackCrossfade) {
    engine::Cue cue;
    cue.trackcrossfade = Duration::from_secs(2);
    cue.tracks = {audio("a", 5.0, Trigger::ImmediateWithDelay), audio("b", 5.0)};
    const auto plan = playback::plan_cue(cue, {}, all_hold);
    // The chained track is pulled forward by the crossfade, 5 - 2 = 3 s. The same 2 s become the
    // fade-out of the earlier track and the least fade-in of the later one; the first track has
    // nothing to fade from.
    EXPECT_EQ(plan_of(plan, "b").start, Duration::from_secs(3));
    EXPECT_EQ(plan_of(plan, "a").fade_out_override, Duration::from_secs(2));
    EXPECT_EQ(plan_of(plan, "b").fade_in_minimum, Duration::from_secs(2));
    EXPECT_EQ(plan_of(plan, "a").fade_in_minimum, Duration{});
}

TEST(PlayPlan, AStartPointInsideTheCueSkipsWhatHasPassed) {
    engine::Cue cue;
    cue.tracks = {audio("a", 4.0, Trigger::ImmediateWithDelay), audio("b", 4.0), audio("c", 2.0)};  // 0-4, 4-8, 8-10
    struct Case {
        double position;
        std::vector<std::string> passed;
        Duration b_start;
        double b_fraction;
    };
    // Positions are fractions of the 10 s cue. 0.5 is 5 s, which is 1 s into b, a quarter of it.
    // 0.4 is 4 s, just where a ends, and a track ending at the start point counts as passed. 0.2
    // is 2 s, so b is still 2 s away.
    const Case cases[] = {
        {0.5, {"a"}, Duration{}, 0.25},
        {0.4, {"a"}, Duration{}, 0.0},
        {0.2, {}, Duration::from_secs(2), 0.0},
        {1.0, {"a", "b", "c"}, Duration{}, 0.0},
        {std::numeric_limits<double>::quiet_NaN(), {}, Duration::from_secs(4), 0.0},
        {-3.0, {}, Duration::from_secs(4), 0.0},
    };
    for (const auto& c : cases) {
        // NaN and negative positions are turned into the start of the cue before planning, so both
        // give the plan of a play from 0.
        const auto plan = playback::plan_cue(cue, {std::nullopt, playback::clamp_position(c.position)}, all_hold);
        std::vector<std::string> passed;
        for (const auto& [id, row] : plan.passed) passed.push_back(id);
        EXPECT_EQ(passed, c.passed) << c.position;
        // Tracks pass in order here, so two or more passed means that b is among them and has no
        // plan to look up.
        if (passed.size() < 2) {
            EXPECT_EQ(plan_of(plan, "b").start, c.b_start) << c.position;
            EXPECT_NEAR(plan_of(plan, "b").start_fraction, c.b_fraction, 1e-9) << c.position;
        }
    }
}

TEST(PlayPlan, ATimecodePreRollIsTheOriginExceptInAReplay) {
    engine::Cue cue;
    cue.tcrunsource = "tc";
    cue.tcpreroll = Duration::from_secs(2);
    cue.tracks = {audio("a", 4.0, Trigger::ImmediateWithDelay)};
    // The track waits out the 2 s of pre-roll. A replay starts it at zero, so the pre-roll is not
    // repeated in each iteration.
    EXPECT_EQ(plan_of(playback::plan_cue(cue, {}, all_hold), "a").start, Duration::from_secs(2));
    EXPECT_EQ(plan_of(playback::plan_cue(cue, {std::nullopt, 0.0, true, true}, all_hold), "a").start, Duration{});
}

}  // namespace
}  // namespace playback_test
