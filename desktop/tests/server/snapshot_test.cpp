/*
 * Checks the JSON text that describes a show to the web remote, along with the helpers that supply
 * or publish its values. The snapshot tests fill a SnapshotInput and compare the complete text, so
 * member order and number format are part of what they pin down. Time enters as plain values, such
 * as the input's current time, so no test has to wait for a clock. The remaining tests cover an
 * anchor slot that suppresses small jitter, the local UTC offset, and a publisher that skips
 * unchanged text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "server/remote_snapshot.hpp"

namespace tolvane::server {
namespace {

using engine::playback::LiveCue;
using engine::playback::LivePlayback;

TEST(RemoteSnapshot, EmptyShowKeepsEveryMemberInOrder) {
    SnapshotInput in;
    EXPECT_EQ(remote_snapshot_text(in),
              R"({"cues":[],"selected_cue":0,"go_select_seq":0,"settings":{"multiplay":false,"select_next_cue_on_play":false},)"
              R"("outputs":[],"timecodes":[],"utc_offset_secs":0,"groups":[]})");
}

TEST(RemoteSnapshot, ShowWithPlayingCuesOutputsTimecodesAndGroups) {
    std::vector<engine::Cue> cues(3);
    cues[0].id = "c1", cues[0].number = 1, cues[0].name = "Intro", cues[0].text = "say \"go\"", cues[0].group = "g1";
    cues[1].id = "c2", cues[1].number = 2, cues[1].name = "Loop", cues[1].pinned = true;
    cues[2].id = "c3", cues[2].number = 3, cues[2].finished = true;
    std::vector<engine::Output> outputs(2);
    outputs[0].id = "o1", outputs[0].name = "Main", outputs[0].volume = 0.5;
    // JSON has no NaN, so this volume must come out as null and not break the document.
    outputs[1].id = "o2", outputs[1].name = "Fill", outputs[1].volume = std::nan("");
    std::vector<engine::TimecodeSource> timecodes(2);
    timecodes[0].id = "t1", timecodes[0].name = "LTC", timecodes[0].fps = engine::FrameRate::Fps2997Df;
    timecodes[1].id = "t2", timecodes[1].name = "MTC", timecodes[1].fps = engine::FrameRate::Fps24;
    std::vector<engine::Group> groups{{"g1", "Band", 16711680}};

    const runtime::TimePoint now{std::chrono::seconds(100)};
    LivePlayback playback;
    LiveCue loop;  // a looping replay whose new iteration takes over in a second
    loop.started_at_ms = 1'700'000'005'000;
    loop.length = core::Duration::from_millis(4000);
    loop.prev_started_at_ms = 1'700'000'000'000;
    // Five seconds and 999,999 ns, just under one millisecond: the text must say 5000, so the rest
    // is cut off and not rounded up.
    loop.prev_length = core::Duration{5, 999'999};
    loop.loop_context.emplace();
    // Until this moment the previous pair is what clients see: start 1700000000000 and length
    // 5000, not the new iteration's 1700000005000 and 4000.
    loop.loop_context->next_start = now + std::chrono::seconds(1);
    playback.live_cues["c2"] = loop;

    SnapshotInput in;
    in.cues = cues, in.outputs = outputs, in.timecodes = timecodes, in.groups = groups, in.playback = &playback;
    in.selected_cue = 1, in.go_select_seq = 7, in.multiplay = true, in.now = now, in.utc_offset_secs = 3600;
    // Only c1 has a duration here, and its 12.345678901 s become 12345 ms. The playing c2 gets
    // zero from this function but shows 5000, so its length comes from the playback.
    in.total_duration = [](const engine::Cue& cue) {
        return cue.id == "c1" ? core::Duration{12, 345'678'901} : core::Duration{};
    };
    // A source without an anchor, like t2, is written with a null anchor and keeps its other
    // members.
    in.anchor = [](const engine::TimecodeSource& s) -> std::optional<TimecodeAnchor> {
        if (s.id == "t1") return TimecodeAnchor{-3, 1'700'000'000'123};
        return std::nullopt;
    };
    // Fps2997Df gives 30000/1001 in its shortest form, with nominal 30 and the drop-frame flag
    // set. The whole number 24 keeps its fraction as 24.0.
    const std::string expected =
        R"({"cues":[{"id":"c1","number":1,"name":"Intro","text":"say \"go\"","playing":false,"started_at_epoch_ms":0,)"
        R"("length_ms":12345,"finished":false,"pinned":false,"group":"g1"},)"
        R"({"id":"c2","number":2,"name":"Loop","text":"","playing":true,"started_at_epoch_ms":1700000000000,)"
        R"("length_ms":5000,"finished":false,"pinned":true,"group":""},)"
        R"({"id":"c3","number":3,"name":"","text":"","playing":false,"started_at_epoch_ms":0,"length_ms":0,)"
        R"("finished":true,"pinned":false,"group":""}],)"
        R"("selected_cue":1,"go_select_seq":7,"settings":{"multiplay":true,"select_next_cue_on_play":false},)"
        R"("outputs":[{"id":"o1","name":"Main","volume":0.5},{"id":"o2","name":"Fill","volume":null}],)"
        R"("timecodes":[{"id":"t1","name":"LTC","fps":29.97002997002997,"nominal":30,"drop_frame":true,)"
        R"("anchor":[-3,1700000000123]},{"id":"t2","name":"MTC","fps":24.0,"nominal":24,"drop_frame":false,"anchor":null}],)"
        R"("utc_offset_secs":3600,"groups":[{"id":"g1","name":"Band","color":16711680}]})";
    EXPECT_EQ(remote_snapshot_text(in), expected);

    // Once the new iteration has taken over, its own pair shows.
    in.now = now + std::chrono::seconds(2);
    // Only the input's time has moved past next_start; the playback is the same. The choice
    // between the two pairs is thus made when the text is built.
    EXPECT_NE(remote_snapshot_text(in).find(R"("started_at_epoch_ms":1700000005000,"length_ms":4000)"), std::string::npos);
}

TEST(RemoteSnapshot, AnchorStaysWhileTheClockRunsSteadily) {
    PublishedAnchorSlot slot;
    const double fps = 25.0;
    auto a = stable_anchor(slot, TimecodeAnchor{100, 10'000}, fps);
    EXPECT_EQ(a, (TimecodeAnchor{100, 10'000}));
    // At 25 fps a frame lasts 40 ms. Frame 100 at 10,000 ms puts frame 0 at 6,000 ms, and so does
    // frame 125 at 11,000 ms, so the old anchor is returned.
    EXPECT_EQ(stable_anchor(slot, TimecodeAnchor{125, 11'000}, fps), a);  // one second later: kept
    // Here frame 0 would lie at 12,039 - 150 * 40 = 6,039 ms. That is 39 ms off and still less
    // than a frame.
    EXPECT_EQ(stable_anchor(slot, TimecodeAnchor{150, 12'039}, fps), a);  // within a frame
    // Now frame 0 lies at 12,000 - 175 * 40 = 5,000 ms, a full second off, so the new anchor
    // replaces the stored one.
    EXPECT_EQ(stable_anchor(slot, TimecodeAnchor{175, 12'000}, fps), (TimecodeAnchor{175, 12'000}));  // relocated
    EXPECT_EQ(stable_anchor(slot, std::nullopt, fps), std::nullopt);  // stopped: cleared
    EXPECT_FALSE(slot.anchor);
}

TEST(RemoteSnapshot, UtcOffsetFollowsThePosixRule) {
    const char* old = std::getenv("TZ");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    // A POSIX rule spelled out in full needs no time zone database on the machine. Its sign is
    // reversed: CET-1 lies one hour east of UTC, and CEST adds another hour in summer.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    EXPECT_EQ(local_utc_offset_secs(1'719'835'200), 7200);  // 2024-07-01 12:00 UTC
    EXPECT_EQ(local_utc_offset_secs(1'704'110'400), 3600);  // 2024-01-01 12:00 UTC
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // The C library has to reread TZ, or later tests in this process could go on with the rule
    // from above.
    tzset();
}

TEST(RemoteSnapshot, EqualTextsPublishOnce) {
    auto [tx, rx] = runtime::watch::channel<std::string>("{}");
    EXPECT_TRUE(publish_snapshot(tx, "{\"a\":1}"));
    EXPECT_TRUE(rx.has_changed());
    // Clears the mark left by the first publish, so the check below speaks for the second one
    // alone.
    rx.mark_seen();
    EXPECT_FALSE(publish_snapshot(tx, "{\"a\":1}"));
    EXPECT_FALSE(rx.has_changed());
}

}  // namespace
}  // namespace tolvane::server
