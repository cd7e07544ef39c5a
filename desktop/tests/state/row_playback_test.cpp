#include <gtest/gtest.h>

#include <functional>

#include "engine/state/row_playback.hpp"
#include "state_harness.hpp"

namespace state_test {
namespace {

using core::Duration;

void update_live(Harness& h, const std::function<void(playback::LivePlayback&)>& f) {
    (*h).field(&GlobalStore::live_playback, StoreField::live_playback).update(f);
}

TEST(RowPlayback, UnknownIdsAnswerNeutralValues) {
    Harness h;
    auto cue = make_cue("c");
    cue.loop = true;
    (*h).project().update([&](auto& p) { p.cues = {cue}; });
    EngineRowPlayback rows(*h);
    for (const char* id : {"c", "x", ""}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(rows.is_active(id));
        EXPECT_EQ(rows.live_length(id), Duration{});
        EXPECT_EQ(rows.elapsed(id), Duration{});
        EXPECT_EQ(rows.remaining(id), Duration{});
        EXPECT_EQ(rows.fill_anchor(id), shared_ui::FillAnchor{});
        EXPECT_FALSE(rows.is_track_playing(id));
        EXPECT_FALSE(rows.is_track_done(id));
        EXPECT_EQ(rows.track_wait(id), Duration{});
        EXPECT_EQ(rows.track_elapsed(id), Duration{});
        EXPECT_EQ(rows.track_remaining(id), Duration{});
        EXPECT_EQ(rows.track_fill_anchor(id), shared_ui::FillAnchor{});
        EXPECT_FALSE(rows.is_previewing(id));
        EXPECT_FALSE(rows.has_missing_reference(id));
        EXPECT_EQ(rows.click_span(id), std::nullopt);
        EXPECT_FALSE(rows.command_unsendable(id));
        EXPECT_FALSE(rows.loop_stopped(id));
        EXPECT_EQ(rows.timecode_text(id, Duration{}, Duration{}, Duration{}), std::nullopt);
    }
}

TEST(RowPlayback, LiveCuesTracksAndPreviews) {
    Harness h;
    auto loop_cue = make_cue("b");
    loop_cue.loop = true;
    (*h).project().update([&](auto& p) { p.cues = {make_cue("a"), loop_cue}; });
    EngineRowPlayback rows(*h), skipping(*h, true);
    update_live(h, [](playback::LivePlayback& l) {
        auto& preview = l.live_cues["a"];
        preview.track_preview = true;
        preview.tracks["t1"];
        auto& running = l.live_cues["b"];
        running.started_at_ms = 5000;
        running.length = Duration::from_millis(2500);
        running.elapsed = Duration::from_secs(1);
        running.remaining = Duration::from_secs(2);
        running.looping = true;
        auto& waiting = running.tracks["t2"];
        waiting.starts_in = Duration::from_secs(3);
        waiting.length = Duration::from_secs(4);
        waiting.started_at_ms = 9000;
        auto& ended = running.tracks["t3"];
        ended.done = true;
        ended.starts_in = Duration::from_secs(1);
        ended.elapsed = Duration::from_secs(4);
        l.track_cues["t2"] = "b";
        l.track_cues["t3"] = "b";
    });
    // A preview counts for the main window's handle, not for the edit cue window's; both see it
    // as a preview, under the cue's id and the previewed track's.
    for (const char* id : {"a", "t1"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(rows.is_active(id));
        EXPECT_FALSE(skipping.is_active(id));
        EXPECT_TRUE(rows.is_previewing(id));
        EXPECT_TRUE(skipping.is_previewing(id));
    }
    EXPECT_TRUE(skipping.is_active("b"));
    EXPECT_FALSE(rows.is_previewing("b"));
    EXPECT_FALSE(rows.is_active("t2"));  // a track of a running cue is not a playback of its own
    EXPECT_EQ(rows.fill_anchor("b"), (shared_ui::FillAnchor{5000, 2500}));
    EXPECT_EQ(rows.live_length("b"), Duration::from_millis(2500));
    EXPECT_EQ(rows.elapsed("b"), Duration::from_secs(1));
    EXPECT_EQ(rows.remaining("b"), Duration::from_secs(2));

    EXPECT_TRUE(rows.is_track_playing("t2"));
    EXPECT_FALSE(rows.is_track_done("t2"));
    EXPECT_EQ(rows.track_wait("t2"), Duration::from_secs(3));
    EXPECT_EQ(rows.track_fill_anchor("t2"), (shared_ui::FillAnchor{9000, 4000}));
    EXPECT_FALSE(rows.is_track_playing("t3"));
    EXPECT_TRUE(rows.is_track_done("t3"));
    EXPECT_EQ(rows.track_wait("t3"), Duration{});  // a done track waits for nothing
    EXPECT_EQ(rows.track_elapsed("t3"), Duration::from_secs(4));
    EXPECT_TRUE(rows.is_track_playing("t1"));  // found without an entry in the track table

    // Only a loop cue whose loop was stopped ends after this iteration; a preview never does.
    EXPECT_FALSE(rows.loop_stopped("b"));
    update_live(h, [](playback::LivePlayback& l) {
        l.live_cues["b"].looping = false;
        l.live_cues["a"].looping = false;
    });
    EXPECT_TRUE(rows.loop_stopped("b"));
    EXPECT_FALSE(rows.loop_stopped("a"));
}

TEST(RowPlayback, AutoplaySwitch) {
    Harness h;
    EngineRowPlayback rows(*h);
    (*h).settings().update([](settings::Settings& s) { s.autoplay_enabled = false; });
    EXPECT_FALSE(rows.autoplay_enabled());
    (*h).settings().update([](settings::Settings& s) { s.autoplay_enabled = true; });
    EXPECT_TRUE(rows.autoplay_enabled());
}

TEST(RowPlayback, TagConditionsOnADeletedTagNeverHold) {
    Harness h;
    Tag tag{"on", "On", true};
    (*h).project().update([&](auto& p) { p.tags = {tag}; });
    EngineRowPlayback rows(*h);
    EXPECT_TRUE(rows.tag_condition_holds("on", true));
    EXPECT_FALSE(rows.tag_condition_holds("on", false));
    EXPECT_FALSE(rows.tag_condition_holds("gone", true));
    EXPECT_FALSE(rows.tag_condition_holds("gone", false));
}

TEST(RowPlayback, TimecodeBadges) {
    Harness h;
    TimecodeSource tc;
    tc.id = "tc";
    tc.fps = FrameRate::Fps25;
    (*h).project().update([&](auto& p) { p.timecodes = {tc}; });
    EngineRowPlayback rows(*h);
    EXPECT_EQ(rows.timecode_frames("tc", Duration::from_secs(3600), Duration::from_secs(2), Duration::from_secs(1)),
              90025);
    // One frame before zero: the text layer wraps it to the end of the previous day.
    EXPECT_EQ(rows.timecode_frames("tc", Duration{}, Duration{}, Duration::from_millis(40)), -1);
    EXPECT_EQ(rows.timecode_text("tc", Duration{}, Duration{}, Duration::from_millis(40)), "-1");
    EXPECT_EQ(rows.timecode_text("", Duration{}, Duration{}, Duration{}), std::nullopt);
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
