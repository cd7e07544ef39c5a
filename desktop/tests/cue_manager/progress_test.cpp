// The progress of live cues: shown seconds, track states, loop restarts and end actions.
#include <gtest/gtest.h>

#include "engine/playback/cue_progress.hpp"
#include "engine/playback/track_state.hpp"

#include "live_track.hpp"

namespace {

using namespace tolvane::engine::playback;
using core::Duration;
using namespace std::chrono_literals;
using cue_manager_test::live_track;

// Computes single progress steps for cues built by hand, at times the test chooses, so nothing has
// to wait for a real clock. A test fills in a cue that starts at this instant, and progress_at
// turns an offset from it into the time handed to next_cue_progress. That call takes the cue as
// const and returns new values, comparing them with those stored in the cue to decide which tracks
// to list and whether anything changed. A test that needs a quiet result must therefore store the
// expected values first.
const runtime::TimePoint t0 = runtime::TimePoint(std::chrono::hours(10));

// The offset counts from t0 and not from the cue's own start, which matters where a test moves
// start_instant. The wall clock is fixed at 0, so a test that depends on it calls
// next_cue_progress itself.
CueProgress progress_at(const LiveCue& cue, runtime::Duration since_start, const TimerCompletion& timers = {},
                        bool* changed_out = nullptr) {
    bool changed = false;
    auto p = next_cue_progress("c", cue, {t0 + since_start, 0}, timers, changed);
    if (changed_out) *changed_out = changed;
    return p;
}

LiveCue cue_of(Duration length) {
    LiveCue cue;
    cue.length = length;
    cue.start_instant = t0;
    return cue;
}

TEST(CueProgress, ATrackThatBeginsLaterCountsDownWholeSeconds) {
    LiveCue cue = cue_of(Duration::from_secs(10));
    cue.tracks["t"] = live_track(LiveTrackKind::Sounding, Duration::from_secs(5), Duration{3, 600'000'000});
    bool changed = false;
    // The track starts 3.6 s into the cue, so 3.4 s are left and 3 s are shown.
    const auto p = progress_at(cue, 200ms, {}, &changed);
    ASSERT_EQ(p.tracks.size(), 1u);
    EXPECT_EQ(p.tracks[0], (TrackProgress{"t", Duration::from_secs(3), {}, Duration::from_secs(5), false, false}));
    EXPECT_TRUE(p.active);
    EXPECT_TRUE(changed);

    // The track has played 1.4 s, shown as 1 s. Remaining is the 5 s length less that shown
    // second, so the two figures always add up to the length here.
    const auto playing = progress_at(cue, 5s);
    ASSERT_EQ(playing.tracks.size(), 1u);
    EXPECT_EQ(playing.tracks[0], (TrackProgress{"t", {}, Duration::from_secs(1), Duration::from_secs(4), false, true}));
    EXPECT_EQ(playing.elapsed, Duration::from_secs(5));
    EXPECT_EQ(playing.remaining, Duration::from_secs(5));
}

TEST(CueProgress, UnchangedValuesAreNotReported) {
    LiveCue cue = cue_of(Duration::from_secs(10));
    cue.tracks["t"] = live_track(LiveTrackKind::Sounding, Duration::from_secs(10));
    cue.tracks["t"].elapsed = Duration::from_secs(2);
    cue.tracks["t"].remaining = Duration::from_secs(8);
    cue.tracks["t"].started = true;
    cue.elapsed = Duration::from_secs(2);
    cue.remaining = Duration::from_secs(8);
    // Starts as true, so the check below passes only if the call's false was really handed back.
    bool changed = true;
    // At 2.5 s the shown values are 2 s and 8 s, equal to the stored ones, so the track is left
    // out of the list.
    const auto p = progress_at(cue, 2500ms, {}, &changed);
    EXPECT_TRUE(p.tracks.empty());
    EXPECT_FALSE(changed);
    EXPECT_TRUE(p.active);
    cue.elapsed = Duration{2, 1};  // a stored value with nanoseconds is rewritten
    progress_at(cue, 2500ms, {}, &changed);
    EXPECT_TRUE(changed);
}

TEST(CueProgress, StartLatencyIsNotShownAsElapsed) {
    LiveCue cue = cue_of(Duration::from_secs(10));
    cue.start_latency = Duration::from_millis(300);
    cue.tracks["t"] = live_track(LiveTrackKind::Sounding, Duration::from_secs(10));
    // 1200 ms less the 300 ms of latency is 900 ms, which is cut to 0 s and not rounded up. The
    // next line reaches exactly 1 s.
    EXPECT_EQ(progress_at(cue, 1200ms).elapsed, Duration::from_secs(0));
    EXPECT_EQ(progress_at(cue, 1300ms).elapsed, Duration::from_secs(1));
}

TEST(CueProgress, LoopRestartIsDueAtCrossfadePlusThreeQuartersOfASecondOncePerIteration) {
    LiveCue cue = cue_of(Duration::from_secs(10));
    cue.looping = true;
    cue.crossfade = Duration::from_secs(2);
    cue.tracks["t"] = live_track(LiveTrackKind::Sounding, Duration::from_secs(10));
    // The restart falls at 10 s less the 2 s crossfade less 0.75 s, which is 7.25 s.
    EXPECT_FALSE(progress_at(cue, 7249ms).loop_restart_due);
    EXPECT_TRUE(progress_at(cue, 7250ms).loop_restart_due);
    // The restart stays due after its moment, so a late step still sees it. Only the stored fired
    // flag ends it, and the caller has to set that.
    EXPECT_TRUE(progress_at(cue, 9s).loop_restart_due);
    cue.loop_restart_fired = true;
    EXPECT_FALSE(progress_at(cue, 9s).loop_restart_due);
    cue.loop_restart_fired = false;
    cue.start_instant = t0 + 20s;  // a planned iteration that has not begun
    EXPECT_FALSE(progress_at(cue, 19s).loop_restart_due);
}

TEST(CueProgress, DuringTheLeadInThePreviousIterationIsShown) {
    LiveCue cue = cue_of(Duration::from_secs(10));
    cue.start_instant = t0 + 2s;
    cue.prev_length = Duration::from_secs(12);
    cue.prev_started_at_ms = 1'000'000;
    cue.tracks["t"] = live_track(LiveTrackKind::Sounding, Duration::from_secs(10));
    bool changed = false;
    // The wall clock is 10.5 s past the previous start, shown as 10 s, and 12 s less 10 s leaves 2
    // s. The new iteration's track meanwhile counts down the 2 s to its start.
    const auto p = next_cue_progress("c", cue, {t0, 1'000'000 + 10'500}, {}, changed);
    EXPECT_EQ(p.elapsed, Duration::from_secs(10));
    EXPECT_EQ(p.remaining, Duration::from_secs(2));
    ASSERT_EQ(p.tracks.size(), 1u);
    EXPECT_EQ(p.tracks[0].starts_in, Duration::from_secs(2));
}

TEST(CueProgress, TimerTracksLiveAsLongAsTheirTask) {
    LiveCue cue = cue_of(Duration::from_secs(10));
    cue.tracks["go"] = live_track(LiveTrackKind::Timer, {});  // zero length: the task decides
    EXPECT_TRUE(progress_at(cue, 30s, {{"go", false}}).active);
    const auto ended = progress_at(cue, 30s, {{"go", true}});
    EXPECT_FALSE(ended.active);
    ASSERT_EQ(ended.tracks.size(), 1u);
    EXPECT_TRUE(ended.tracks[0].done);
    EXPECT_FALSE(progress_at(cue, 1s, {}).active);  // no task at all counts as ended

    // With a length of its own the timer track ends at 2 s, even though its task has not
    // completed.
    cue.tracks["go"].length = Duration::from_secs(2);
    EXPECT_TRUE(progress_at(cue, 1s, {{"go", false}}).active);
    EXPECT_FALSE(progress_at(cue, 2s, {{"go", false}}).active);
}

TEST(CueProgress, PreviousIterationTracksRunOnTheShiftedTime) {
    LiveCue cue = cue_of(Duration::from_secs(10));
    cue.prev_shift = Duration::from_secs(8);
    cue.tracks["go#prev"] = live_track(LiveTrackKind::Timer, Duration::from_secs(9));
    // The shift adds 8 s: at 0.5 s the track stands at 8.5 s of its 9 s, and at 1 s it has reached
    // its end.
    EXPECT_TRUE(progress_at(cue, 500ms, {{"go#prev", false}}).active);
    EXPECT_FALSE(progress_at(cue, 1s, {{"go#prev", false}}).active);
}

TEST(CueProgress, SoundingTracksEndWithTheirFinishFlagAndDoneTracksReportExactLength) {
    LiveCue cue = cue_of(Duration::from_secs(10));
    cue.tracks["t"] = live_track(LiveTrackKind::Sounding, Duration{4, 250'000'000});
    // The flag ends the track at 1 s, well before its length. A done track then reports the full
    // 4.25 s, fraction included, and nothing remaining.
    cue.tracks["t"].shared->finished.store(1);
    const auto p = progress_at(cue, 1s);
    ASSERT_EQ(p.tracks.size(), 1u);
    EXPECT_EQ(p.tracks[0], (TrackProgress{"t", {}, Duration{4, 250'000'000}, {}, true, false}));
    EXPECT_FALSE(p.active);

    // With no tracks there is nothing to play again, so looping alone must not give an end action.
    LiveCue empty = cue_of(Duration::from_secs(10));
    empty.looping = true;
    const auto none = progress_at(empty, 0s);
    EXPECT_FALSE(none.active);
    EXPECT_EQ(none.end_action, EndAction::None);
}

TEST(CueProgress, EndActionTable) {
    using K = LiveTrackKind;
    struct Case {
        std::vector<K> kinds;
        bool looping;
        bool automatic;
        Duration length;
        EndAction expected;
    };
    const Duration ten = Duration::from_secs(10);
    // In these cases a repeat needs looping, a cue length above zero and a track that is not held
    // back by a lost output or file. If outputs alone are lacking, an automatic cue waits for
    // them, but one missing file cancels that.
    const std::vector<Case> cases{
        {{K::Sounding}, false, false, ten, EndAction::None},
        {{K::Sounding}, true, false, {}, EndAction::None},
        {{K::Sounding, K::SkippedNoOutput}, true, false, ten, EndAction::PlayAgain},
        {{K::Timer}, true, false, ten, EndAction::PlayAgain},
        {{K::Skipped}, true, false, ten, EndAction::PlayAgain},
        {{K::SkippedNoOutput}, true, false, ten, EndAction::None},
        {{K::SkippedNoOutput}, true, true, ten, EndAction::PlayWhenOutputBack},
        {{K::SkippedNoOutput, K::SkippedNoFile}, true, true, ten, EndAction::None},
        {{K::SkippedNoFile}, true, false, ten, EndAction::None},
    };
    for (const Case& c : cases) {
        LiveCue cue = cue_of(c.length);
        cue.looping = c.looping;
        cue.automatic = c.automatic;
        int n = 0;
        // Numbered ids keep the tracks apart in the map; with one shared id the later kind would
        // replace the earlier.
        for (K kind : c.kinds) cue.tracks["t" + std::to_string(n++)] = live_track(kind, {});
        // The subtraction gives the index only because c is a reference into the vector; a copy
        // would have an unrelated address.
        EXPECT_EQ(progress_at(cue, 0s).end_action, c.expected) << "case " << (&c - cases.data());
    }
}

}  // namespace
