// The live table's lookups, readers and live edits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/playback/live_table.hpp"
#include "engine/playback/track_state.hpp"

namespace {

using namespace tolvane::engine;
using namespace tolvane::engine::playback;
using core::Duration;

// Reads and edits a live table built by hand, and checks the answers against track states the test
// still holds. The fixture and the table share those states through pointers, so an edit made by
// track id or output id shows up in the fixture's own members. A lookup goes from the track id to
// a cue id through track_cues, and from there to the entry in that cue's tracks, so both maps have
// to be filled. The last two tests need no table and pass envelope points straight to the
// functions that order and share them.
std::shared_ptr<TrackState> sounding_state(std::string output, std::optional<std::string> backup = {}) {
    auto state = std::make_shared<TrackState>();
    state->output_id = std::move(output);
    state->linked_output_id = std::move(backup);
    return state;
}

// Leaving out `shared` gives an entry with no player state, which is what the timer and skipped
// tracks below rely on.
LiveTrack live_track(LiveTrackKind kind, std::shared_ptr<TrackState> shared = nullptr) {
    LiveTrack track;
    track.kind = kind;
    track.shared = std::move(shared);
    return track;
}

// The primary and its twin play to A with B as backup, while the third state plays to B itself.
// One output id can thus be met in both roles.
struct Table {
    LivePlayback live;
    std::shared_ptr<TrackState> primary = sounding_state("A", "B");
    std::shared_ptr<TrackState> twin = sounding_state("A", "B");
    std::shared_ptr<TrackState> other = sounding_state("B");

    Table() {
        // The twin has no entry among the cue's tracks, so an edit can reach it only through this
        // pointer.
        primary->twin.store(twin);
        LiveCue cue;
        cue.length = Duration::from_secs(10);
        cue.elapsed = Duration::from_secs(3);
        cue.remaining = Duration::from_secs(7);
        cue.tracks["t1"] = live_track(LiveTrackKind::Sounding, primary);
        // Two seconds plus 500 million nanoseconds, which the timing reader must give as 2500 ms.
        cue.tracks["t1"].length = Duration{2, 500'000'000};
        cue.tracks["t1"].started_at_ms = 1000;
        cue.tracks["go"] = live_track(LiveTrackKind::Timer);
        cue.tracks["skip"] = live_track(LiveTrackKind::SkippedNoOutput);
        cue.tracks["t2"] = live_track(LiveTrackKind::Sounding, other);
        live.live_cues["c1"] = cue;
        // Readers are given a track id alone, so each track needs this second entry to lead them
        // to its cue.
        for (const char* id : {"t1", "go", "skip", "t2"}) live.track_cues[id] = "c1";
    }
};

TEST(LiveTable, ReadersAnswerFromTheTableAndZeroOnAMiss) {
    Table t;
    EXPECT_EQ(live_cue_length(t.live, "c1"), Duration::from_secs(10));
    EXPECT_EQ(live_cue_elapsed(t.live, "c1"), Duration::from_secs(3));
    EXPECT_EQ(live_cue_remaining(t.live, "c1"), Duration::from_secs(7));
    EXPECT_EQ(live_track_timing(t.live, "t1", 0), (LiveTrackTiming{1000, 2500}));
    EXPECT_EQ(live_track_handle(t.live, "t1", 0), t.primary);
    EXPECT_EQ(live_track_handle(t.live, "go", 0), nullptr);

    // A lookup can miss at either step: "nope" is not in track_cues, while "orphan" leads to a cue
    // that live_cues does not hold. Both must give the same empty answers.
    t.live.track_cues["orphan"] = "gone";
    for (const char* id : {"nope", "orphan"}) {
        EXPECT_EQ(find_live_track(t.live, id), nullptr);
        EXPECT_FALSE(live_track_done(t.live, id));
        EXPECT_EQ(live_track_elapsed(t.live, id, 0), Duration{});
        EXPECT_EQ(live_track_timing(t.live, id, 0), LiveTrackTiming{});
    }
    EXPECT_EQ(live_cue_length(t.live, "nope"), Duration{});
}

TEST(LiveTable, ShownEntryIsThePreviousIterationUntilTheNewOneBegins) {
    Table t;
    LiveCue& cue = t.live.live_cues["c1"];
    cue.prev_length = Duration::from_secs(10);
    cue.tracks["t1"].started_at_ms = 5000;
    cue.tracks["t1"].done = false;
    // Only the entry under the cue is added, with no line in track_cues: the reader finds it from
    // the plain id "t1".
    cue.tracks["t1#prev"] = live_track(LiveTrackKind::Sounding);
    cue.tracks["t1#prev"].elapsed = Duration::from_secs(8);
    cue.tracks["t1"].elapsed = Duration::from_secs(0);

    // The new iteration starts at 5000 ms, so 4999 still shows the previous entry's 8 s and 5000
    // shows the new entry's 0 s.
    EXPECT_EQ(live_track_elapsed(t.live, "t1", 4999), Duration::from_secs(8));
    EXPECT_EQ(live_track_elapsed(t.live, "t1", 5000), Duration::from_secs(0));
    EXPECT_EQ(live_track_elapsed(t.live, "t1", -1), Duration::from_secs(8));  // before 1970 counts as 0
    cue.tracks["t1"].done = true;
    EXPECT_TRUE(live_track_done(t.live, "t1"));  // the new entry, not the shown one
    // A previous entry that is done is no longer shown, so the new one answers even before its
    // start.
    cue.tracks["t1#prev"].done = true;
    EXPECT_EQ(live_track_elapsed(t.live, "t1", 4999), Duration::from_secs(0));
}

TEST(LiveTable, VolumeEditsReachTheTwinAndBackupOutputs) {
    Table t;
    set_live_track_volume(t.live, "t1", 0.5);
    EXPECT_EQ(t.primary->volume.load(), 0.5);
    EXPECT_EQ(t.twin->volume.load(), 0.5);

    // B is t1's backup output and t2's output.
    set_live_output_volume(t.live, "B", 0.25);
    // B is only the backup of t1, so its main output volume must stay at 1.0 while the linked one
    // moves.
    EXPECT_EQ(t.primary->output_volume.load(), 1.0);
    EXPECT_EQ(t.primary->linked_output_volume.load(), 0.25);
    EXPECT_EQ(t.twin->linked_output_volume.load(), 0.25);
    EXPECT_EQ(t.other->output_volume.load(), 0.25);
    set_live_output_volume(t.live, "A", 0.75);
    EXPECT_EQ(t.primary->output_volume.load(), 0.75);
    EXPECT_EQ(t.twin->output_volume.load(), 0.75);
    // Output A plays no part in t2, so the 0.25 from the earlier edit has to survive.
    EXPECT_EQ(t.other->output_volume.load(), 0.25);
}

TEST(LiveTable, EditsOfMissingOrSilentTracksChangeNothing) {
    Table t;
    for (const char* id : {"go", "skip", "nope"}) {
        set_live_track_volume(t.live, id, 0.1);
        set_live_track_eq(t.live, id, Equalizer{false, {}});
        const EnvelopePoint p{1.0f, -3.0f};
        set_live_track_envelope(t.live, id, std::span(&p, 1));
    }
    set_live_output_volume(t.live, "Z", 0.1);
    // The untouched defaults are a volume of 1.0 and null pointers, so any stray write would show
    // here.
    for (const auto& s : {t.primary, t.twin, t.other}) {
        EXPECT_EQ(s->volume.load(), 1.0);
        EXPECT_EQ(s->output_volume.load(), 1.0);
        EXPECT_EQ(s->linked_output_volume.load(), 1.0);
        EXPECT_EQ(s->eq.load(), nullptr);
        EXPECT_EQ(s->envelope.load(), nullptr);
    }
}

TEST(LiveTable, EqAndEnvelopeAreOneValueSharedWithTheTwin) {
    Table t;
    set_live_track_eq(t.live, "t1", Equalizer{false, {Band{}}});
    ASSERT_NE(t.primary->eq.load(), nullptr);
    // Pointers are compared, not contents: one object was made and stored in both states.
    EXPECT_EQ(t.primary->eq.load(), t.twin->eq.load());
    EXPECT_FALSE(t.primary->eq.load()->enabled);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The point with the NaN position is dropped and the other two are sorted, giving 0.5 and then
    // 1.0.
    const std::vector<EnvelopePoint> messy{{1.0f, 0.0f}, {nan, -6.0f}, {0.5f, -3.0f}};
    set_live_track_envelope(t.live, "t1", messy);
    ASSERT_NE(t.primary->envelope.load(), nullptr);
    EXPECT_EQ(*t.primary->envelope.load(), (Envelope{{0.5f, -3.0f}, {1.0f, 0.0f}}));
    EXPECT_EQ(t.primary->envelope.load(), t.twin->envelope.load());

    // An empty list is stored as an empty envelope, not as null, so the pointer can be followed
    // below.
    set_live_track_envelope(t.live, "t1", {});
    EXPECT_TRUE(t.primary->envelope.load()->empty());
}

TEST(EnvelopePoints, SanitizeOrdersPositionsByTotalOrder) {
    const float inf = std::numeric_limits<float>::infinity();
    // The infinite position and the infinite level are dropped, leaving levels 2, 1 and 3.
    // Negative zero sorts before zero, and the two points at 0.0 keep their given order.
    const auto out = sanitize_envelope_points({{0.0f, 1.0f}, {-0.0f, 2.0f}, {inf, 0.0f}, {0.0f, 3.0f}, {0.2f, -inf}});
    ASSERT_EQ(out.size(), 3u);
    // The sign bit is tested because -0.0 == 0.0 would be true either way.
    EXPECT_TRUE(std::signbit(out[0].position));
    EXPECT_EQ(out[0].db, 2.0f);
    EXPECT_EQ(out[1].db, 1.0f);
    EXPECT_EQ(out[2].db, 3.0f);
}

TEST(EnvelopePoints, ACleanListIsSharedUncopied) {
    // Two points at the same position count as ordered, so this list passes through as the same
    // pointer.
    const auto clean = std::make_shared<const Envelope>(Envelope{{0.0f, 0.0f}, {0.0f, -1.0f}, {1.0f, 0.0f}});
    EXPECT_EQ(envelope_from_points(clean), clean);
    const auto unordered = std::make_shared<const Envelope>(Envelope{{1.0f, 0.0f}, {0.5f, 0.0f}});
    const auto cleaned = envelope_from_points(unordered);
    EXPECT_NE(cleaned, unordered);
    EXPECT_EQ(cleaned->front().position, 0.5f);
}

}  // namespace
