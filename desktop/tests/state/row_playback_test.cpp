#include <gtest/gtest.h>

#include "engine/state/row_playback.hpp"
#include "state_harness.hpp"

namespace state_test {
namespace {

using core::Duration;

TEST(RowPlayback, LiveEntriesAndTrackPreviews) {
    Harness h;
    RowPlayback rows(*h), skipping(*h, true);
    EXPECT_FALSE(rows.cue_is_live("a"));
    EXPECT_EQ(rows.cue_progress_anchor("a"), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    EXPECT_FALSE(rows.cue_is_running("a"));
    (*h).field(&GlobalStore::live_playback, StoreField::live_playback).update([](playback::LivePlayback& l) {
        auto& preview = l.live_cues["a"];
        preview.track_preview = true;
        preview.tracks["t1"];
        auto& running = l.live_cues["b"];
        running.started_at_ms = 5000;
        running.length = Duration::from_millis(2500);
    });
    EXPECT_TRUE(rows.cue_is_live("a"));
    EXPECT_FALSE(skipping.cue_is_live("a"));
    EXPECT_FALSE(rows.cue_is_running("a"));
    EXPECT_TRUE(rows.track_in_live_set("t1"));
    EXPECT_FALSE(rows.track_in_live_set("t2"));
    EXPECT_TRUE(rows.cue_is_running("b"));
    EXPECT_EQ(rows.cue_progress_anchor("b"), (std::pair<std::uint64_t, std::uint64_t>{5000, 2500}));
}

TEST(RowPlayback, TagConditionsOnADeletedTagNeverHold) {
    Harness h;
    Tag tag{"on", "On", true};
    (*h).project().update([&](auto& p) { p.tags = {tag}; });
    RowPlayback rows(*h);
    EXPECT_TRUE(rows.track_tag_condition("on", true));
    EXPECT_FALSE(rows.track_tag_condition("on", false));
    EXPECT_FALSE(rows.track_tag_condition("gone", true));
    EXPECT_FALSE(rows.track_tag_condition("gone", false));
}

TEST(RowPlayback, TimecodeBadges) {
    Harness h;
    TimecodeSource tc;
    tc.id = "tc";
    tc.fps = FrameRate::Fps25;
    (*h).project().update([&](auto& p) { p.timecodes = {tc}; });
    RowPlayback rows(*h);
    EXPECT_EQ(rows.timecode_position_frames("tc", Duration::from_secs(3600), Duration::from_secs(2), Duration::from_secs(1)),
              90025);
    auto cue = make_cue("c");
    EXPECT_TRUE(cue_timecode_badges(cue, Duration{}, rows).empty());
    cue.tctriggersource = "missing";
    EXPECT_TRUE(cue_timecode_badges(cue, Duration{}, rows).empty());
    cue.tcrunsource = "tc";
    cue.tcrunstart = Duration::from_secs(3600);
    cue.tcpreroll = Duration::from_secs(1);
    cue.tctriggersource = "tc";
    cue.tctriggertime = Duration::from_secs(10);
    // The clocks double writes frame counts as the text.
    EXPECT_EQ(cue_timecode_badges(cue, Duration::from_secs(2), rows), (std::vector<std::string>{"TC 90025", "IN 300"}));
}

}  // namespace
}  // namespace state_test
