// The timecode engine as the application store's ports: a cue played through the store runs
// its source's real clock, and the trigger's decisions play, stop and re-arm cues through the
// store.
#include <gtest/gtest.h>

#include "../state/state_harness.hpp"
#include "engine/state/play_gate.hpp"
#include "engine/timecode/clock.hpp"
#include "engine/timecode/store_ports.hpp"

namespace tolvane::engine::timecode {
namespace {

using namespace std::chrono_literals;

class StorePorts : public ::testing::Test {
protected:
    void TearDown() override { sync_timecode_registries({}); }
    state_test::Harness h;
};

TEST_F(StorePorts, APlayedCueRunsItsSourcesClockInTheRegistry) {
    const auto clocks = registry_timecode_clocks();
    (*h).services().timecode = clocks.get();
    const std::vector<TimecodeSource> sources{
        {.id = "tc", .fps = TimecodeFps::Fps25, .kind = TimecodeKind::Output, .control = TimecodeControl::CueTriggered}};
    sync_timecode_registries(sources);
    Cue first = state_test::make_cue("c1");
    first.tcrunsource = "tc";
    first.tcrunstart = core::Duration::from_secs(10);
    Cue second = state_test::make_cue("c2");
    second.tcrunsource = "tc";
    (*h).project().update([&](project::Project& p) { p.timecodes = sources; });
    h.set_cues({first, second});

    h.run(state::start_cue_play(*h, 0, {}));
    const ClockHandle clock = find_timecode_clock("tc");
    ASSERT_TRUE(clock);
    EXPECT_TRUE(clock->running.load());
    EXPECT_EQ(clock->read_anchor().frame, 250);
    EXPECT_TRUE(clock_owned_by_other(*clock, "c2"));

    // Another cue's start leaves the running clock to its owner and is remembered as ignored.
    h.run(state::start_cue_play(*h, 1, {}));
    EXPECT_EQ(clock->read_anchor().frame, 250);
    EXPECT_TRUE(clock_ignores_cue(*clock, "c2"));
    EXPECT_TRUE(clocks->start_ignored("tc", "c2"));
    EXPECT_FALSE(clocks->start_ignored("tc", "c1"));
    EXPECT_FALSE(clocks->start_ignored("none", "c2"));

    EXPECT_EQ(clocks->frame_text(1800, 2), "00:01:00;02");
    EXPECT_EQ(clocks->frame_text(90000, 1), "01:00:00:00");
    EXPECT_EQ(clocks->frame_text(-1, 1), "23:59:59:24");  // a row one frame before zero
    EXPECT_FALSE(clocks->has_clock("none"));
}

TEST_F(StorePorts, TheTriggerPlaysStopsAndRearmsThroughTheStore) {
    const std::vector<TimecodeSource> sources{
        {.id = "in", .fps = TimecodeFps::Fps25, .kind = TimecodeKind::Input, .host = "Art-Net"}};
    (*h).project().update([&](project::Project& p) { p.timecodes = sources; });
    Cue other = state_test::make_cue("x");
    Cue cue = state_test::make_cue("c1");
    cue.tctriggersource = "in";
    cue.tctriggertime = core::Duration::from_secs(2);  // frame 50
    h.set_cues({other, cue});
    const auto store = store_trigger_store(*h);
    EXPECT_EQ(store->timecode_sources(), sources);
    EXPECT_EQ(store->timecode_seek_frames(), 3);
    TriggerState state;
    auto tick = [&](std::optional<std::int64_t> frame, double elapsed) {
        const auto actions = decide_trigger_tick(state, {{"in", TimecodeFps::Fps25, frame}}, elapsed, *store);
        apply_trigger_actions(actions, store, h.executor);
        h.settle(10ms);
        h.settle(10ms);
        return actions.size();
    };

    // Running through the trigger frame: the cue plays from its start and is marked finished.
    tick(40, 0.0);
    ASSERT_EQ(tick(55, 0.6), 1u);
    ASSERT_EQ(h.playback.plays.size(), 1u);
    EXPECT_EQ(h.playback.plays[0].index, 1u);
    EXPECT_EQ(h.playback.plays[0].position, 0.0);
    EXPECT_TRUE((*h).cue(1).peek().finished);

    // While it plays (the live table says so), a jump out of its span past the source's hold
    // (1 s) stops it.
    playback::LivePlayback live;
    live.live_cues["c1"].length = core::Duration::from_secs(10);
    (*h).field(&state::GlobalStore::live_playback, state::StoreField::live_playback).write(live);
    EXPECT_TRUE(store->cue_is_live("c1"));
    EXPECT_EQ(store->cue_live_length("c1"), core::Duration::from_secs(10));
    ASSERT_EQ(tick(5000, 1.5), 1u);
    ASSERT_EQ(h.playback.stops.size(), 1u);
    EXPECT_EQ(h.playback.stops[0].index, 1u);

    // Back before the trigger time: finished is cleared, so the cue fires again next time.
    (*h).field(&state::GlobalStore::live_playback, state::StoreField::live_playback).write({});
    tick(10, 0.01);
    EXPECT_FALSE((*h).cue(1).peek().finished);
    EXPECT_EQ(store->find_cue_index("c1"), 1u);
    EXPECT_EQ(store->find_cue_index("gone"), std::nullopt);
}

}  // namespace
}  // namespace tolvane::engine::timecode
