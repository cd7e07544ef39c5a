/*
 * Checks what a cue row is told about its playback: activity, times, fill anchors, previews, tag
 * conditions, seeks and timecode text. Each test makes a Harness, writes cues, tags, settings or
 * timecode sources into its store, and questions an EngineRowPlayback built on that store. Live
 * state goes in through update_live instead of by playing a cue, so the expected answers follow
 * from the values written. Several handles are made before the state changes, and their later
 * answers must follow the store. The seek test steps the harness clock by hand to cross a
 * deadline.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/state/row_playback.hpp"
#include "state_harness.hpp"

namespace state_test {
namespace {

using core::Duration;

// Hands f the live playback table by reference within one store update, so cues, their tracks and
// the track table change together.
void update_live(Harness& h, const std::function<void(playback::LivePlayback&)>& f) {
    (*h).field(&GlobalStore::live_playback, StoreField::live_playback).update(f);
}

// Covers three kinds of id: "c" is in the project but not playing, "x" is nowhere, and the last is
// empty. Each answer must be the zero, false or absent value, so a caller can ask about a row
// without first checking that it is live.
TEST(RowPlayback, UnknownIdsAnswerNeutralValues) {
    Harness h;
    auto cue = make_cue("c");
    // With loop on, the false from loop_stopped below shows that a cue must also be live before
    // its loop counts as stopped.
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
    // Two handles on one store: the true given to the second makes is_active pass over previews.
    EngineRowPlayback rows(*h), skipping(*h, true);
    update_live(h, [](playback::LivePlayback& l) {
        auto& preview = l.live_cues["a"];
        preview.track_preview = true;
        // Indexing alone creates the track with default values, which is enough to make it
        // findable.
        preview.tracks["t1"];
        auto& running = l.live_cues["b"];
        // Elapsed and remaining add up to 3 s while the length is 2.5 s, so the checks below pass
        // only if each value is read as stored and none is worked out from the others.
        running.started_at_ms = 5000;
        running.length = Duration::from_millis(2500);
        running.elapsed = Duration::from_secs(1);
        running.remaining = Duration::from_secs(2);
        running.looping = true;
        auto& waiting = running.tracks["t2"];
        // A track with 3 s still to wait counts as playing, not as done. Its fill anchor is its
        // own start and length in milliseconds, {9000, 4000}, with the wait not added in.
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
    // A stopped loop shows as a difference between two places: the project's cue still has loop on
    // while its live entry no longer loops. With both on, the check above answered false.
    update_live(h, [](playback::LivePlayback& l) {
        l.live_cues["b"].looping = false;
        l.live_cues["a"].looping = false;
    });
    EXPECT_TRUE(rows.loop_stopped("b"));
    EXPECT_FALSE(rows.loop_stopped("a"));
}

// The handle exists before either write, so it has to read the setting at each call; a value kept
// from construction would fail one of the two checks.
TEST(RowPlayback, AutoplaySwitch) {
    Harness h;
    EngineRowPlayback rows(*h);
    (*h).settings().update([](settings::Settings& s) { s.autoplay_enabled = false; });
    EXPECT_FALSE(rows.autoplay_enabled());
    (*h).settings().update([](settings::Settings& s) { s.autoplay_enabled = true; });
    EXPECT_TRUE(rows.autoplay_enabled());
}

// A condition holds when the tag exists and its state equals the wanted one. Treating a missing
// tag as switched off would wrongly make the last check true.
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

// Until its deadline a seek anchor's values stand in for the live ones, for the cue and for each
// track the anchor lists. Afterwards the live entry answers again: the cue goes from {2000, 10000}
// to {5000, 10000}, and t1 from done back to playing.
TEST(RowPlayback, SeekAnchorIsAnsweredUntilItsDeadline) {
    Harness h;
    (*h).project().update([&](auto& p) { p.cues = {make_cue("c")}; });
    EngineRowPlayback rows(*h);
    update_live(h, [&](playback::LivePlayback& l) {
        auto& cue = l.live_cues["c"];
        cue.started_at_ms = 5000;
        cue.length = Duration::from_secs(10);
        auto& own = cue.tracks["t1"];
        own.started_at_ms = 5000;
        own.length = Duration::from_secs(4);
        own.elapsed = Duration::from_secs(1);
        own.remaining = Duration::from_secs(3);
        cue.tracks["t2"].started_at_ms = 6000;
        l.track_cues["t1"] = "c";
        l.track_cues["t2"] = "c";
        playback::SeekAnchor anchor;
        anchor.start_ms = 2000;
        anchor.duration_ms = 10000;
        // The deadline is taken from the same clock that is advanced below; a real clock here
        // would break the exact 499 and 500 ms steps.
        anchor.deadline = h.clock.now() + std::chrono::milliseconds(500);
        auto& sought = anchor.tracks["t1"];  // the track has ended at the sought position
        sought.done = true;
        sought.started_at_ms = 2000;
        sought.length = Duration::from_secs(4);
        sought.elapsed = Duration::from_secs(4);
        cue.seek_anchor = anchor;
    });
    // Asks everything anew on each call, so the same seven answers can be compared before and
    // after the deadline.
    auto seen = [&] {
        return std::tuple(rows.fill_anchor("c"), rows.track_fill_anchor("t1"), rows.is_track_playing("t1"),
                          rows.is_track_done("t1"), rows.track_elapsed("t1"), rows.track_remaining("t1"),
                          rows.track_fill_anchor("t2"));
    };
    // t2 has no state at the sought position: it answers its own throughout.
    EXPECT_EQ(seen(), std::tuple(shared_ui::FillAnchor{2000, 10000}, shared_ui::FillAnchor{2000, 4000}, false, true,
                                 Duration::from_secs(4), Duration{}, shared_ui::FillAnchor{6000, 0}));
    h.clock.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(rows.fill_anchor("c"), (shared_ui::FillAnchor{2000, 10000}));
    // 499 + 1 ms lands exactly on the deadline, which already counts as past.
    h.clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(seen(), std::tuple(shared_ui::FillAnchor{5000, 10000}, shared_ui::FillAnchor{5000, 4000}, true, false,
                                 Duration::from_secs(1), Duration::from_secs(3), shared_ui::FillAnchor{6000, 0}));
}

TEST(RowPlayback, TimecodeTextsNeedNoRunningClock) {
    Harness h;
    (*h).services().timecode = nullptr;  // no clock of any source exists
    std::vector<TimecodeSource> sources(2);
    sources[0].id = "tc";
    sources[0].fps = FrameRate::Fps25;
    sources[1].id = "df";
    sources[1].fps = FrameRate::Fps2997Df;
    (*h).project().update([&](auto& p) { p.timecodes = sources; });
    EngineRowPlayback rows(*h);
    // Frames are base plus position minus offset at the source's rate: 3600 + 2 - 1 = 3601 s,
    // times 25 is 90025.
    EXPECT_EQ(rows.timecode_frames("tc", Duration::from_secs(3600), Duration::from_secs(2), Duration::from_secs(1)),
              90025);
    struct Case {
        const char* source;
        Duration base, position, offset;
        std::optional<std::string> text;
    };
    // At 25 fps, 40 ms is one frame, so a full day of 86400 s less 40 ms gives the same text as
    // zero less 40 ms. In drop-frame, 600 s hold 17982 frames; the 18 numbers skipped in ten
    // minutes bring the label to exactly 00:10:00, with a semicolon before the frames. An id that
    // matches no source gives no text.
    const Case cases[] = {
        {"tc", Duration::from_secs(3600), Duration::from_secs(2), Duration::from_secs(1), "01:00:01:00"},
        // One frame before zero wraps to the end of the previous day.
        {"tc", Duration{}, Duration{}, Duration::from_millis(40), "23:59:59:24"},
        {"tc", Duration::from_secs(86400), Duration{}, Duration::from_millis(40), "23:59:59:24"},
        {"df", Duration::from_secs(600), Duration{}, Duration{}, "00:10:00;00"},
        {"", Duration{}, Duration{}, Duration{}, std::nullopt},
        {"missing", Duration{}, Duration{}, Duration{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(rows.timecode_text(c.source, c.base, c.position, c.offset), c.text);
    }
}

TEST(RowPlayback, TimecodeBadges) {
    Harness h;
    TimecodeSource tc;
    tc.id = "tc";
    tc.fps = FrameRate::Fps25;
    (*h).project().update([&](auto& p) { p.timecodes = {tc}; });
    EngineRowPlayback rows(*h);
    auto cue = make_cue("c");
    EXPECT_TRUE(cue_timecode_badges(cue, Duration{}, rows).empty());
    // A source id the project lacks yields no badge, just like a cue with no source set.
    cue.tctriggersource = "missing";
    EXPECT_TRUE(cue_timecode_badges(cue, Duration{}, rows).empty());
    cue.tcrunsource = "tc";
    cue.tcrunstart = Duration::from_secs(3600);
    cue.tcpreroll = Duration::from_secs(1);
    cue.tctriggersource = "tc";
    cue.tctriggertime = Duration::from_secs(10);
    // Position is added to both times, but the preroll is taken off the run badge alone: 3600 + 2
    // - 1 s gives 01:00:01:00, while the trigger badge is 10 + 2 = 12 s.
    EXPECT_EQ(cue_timecode_badges(cue, Duration::from_secs(2), rows),
              (std::vector<std::string>{"TC 01:00:01:00", "IN 00:00:12:00"}));
}

}  // namespace
}  // namespace state_test
