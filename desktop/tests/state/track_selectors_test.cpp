/*
 * Checks the handles that narrow a track to the fields of one kind: when narrowing works, what a
 * handle does once its track has become another kind, and which readers a write through it wakes.
 * A handle is a path into the store, not a copy, so the track can change underneath it, and each
 * read, peek or write then fails with a text of its own kind. The last test hands such a handle to
 * the editor's analysis and looks at the requests that come out.
 */
#include <gtest/gtest.h>

#include "engine/state/analysis.hpp"
#include "engine/state/track_selectors.hpp"
#include "engine/track_edit.hpp"
#include "reactive/effect.hpp"
#include "state_harness.hpp"

namespace state_test {
namespace {

// The number is the step of the tracks field in a path, the same 25 that the path check below
// expects.
reactive::Lens<std::vector<Track>> tracks_of(AppStore& store) { return store.cue(0).field(&Cue::tracks, 25); }

// Replaces the whole cue list with one cue, so tracks_of() finds these tracks at cue 0. Lenses
// taken earlier would then point into the new list.
Harness& with_tracks(Harness& h, std::vector<Track> tracks) {
    auto cue = make_cue("cue");
    cue.tracks = std::move(tracks);
    h.set_cues({cue});
    return h;
}

// The message a callable throws as std::logic_error; empty when it does not throw one.
template <class F>
std::string logic_error_text(F f) {
    try {
        f();
    } catch (const std::logic_error& e) {
        // Copied into a string before the exception goes away. Another type of exception is not
        // caught here and fails the test.
        return e.what();
    }
    return {};
}

TEST(TrackSelectors, NarrowOnlyToTheTracksKind) {
    Harness h;
    Track audio = new_audio_track("out");
    audio.audio()->volume = 0.25;
    with_tracks(h, {audio, new_click_track("out")});
    auto tracks = tracks_of(*h);
    auto narrowed = audio_track_selector_at(tracks, 0);
    ASSERT_TRUE(narrowed);
    EXPECT_EQ(narrowed->read().volume, 0.25);
    // The path ends with cue 0, its tracks, track 0 and the step into the kind. That last step
    // keeps the kind fields apart from siblings such as the name.
    EXPECT_EQ(narrowed->path(), (reactive::Path{0, project_cues_step, 0, 25, 0, track_kind_step}));
    // The wrong kind gives an empty result and does not throw; the throwing is kept for a handle
    // that was right when it was made.
    EXPECT_FALSE(audio_track_selector_at(tracks, 1));
    EXPECT_TRUE(click_track_selector(tracks.at(1)));
    EXPECT_FALSE(go_track_selector(tracks.at(1)));
}

// Narrows a track of kind K, turns it into another kind, then reads, peeks and writes through
// the stale handle: the three texts, "|"-separated.
template <class K>
std::string stale_handle_texts(Track track) {
    Harness h;
    with_tracks(h, {std::move(track)});
    auto lens = tracks_of(*h).at(0);
    auto handle = track_selector<K>(lens);
    // This text matches none of the expected ones, so a failed narrowing shows up in the
    // comparison.
    if (!handle) return "not narrowed";
    // Audio becomes go and every other kind becomes audio, so the new kind differs from K
    // whichever K is tested.
    lens.update([](Track& t) { t.kind = t.audio() ? TrackKind{GoTrack{}} : TrackKind{AudioTrack{}}; });
    return logic_error_text([&] { (void)handle->read(); }) + "|" + logic_error_text([&] { (void)handle->peek(); }) +
           "|" + logic_error_text([&] { handle->update([](K&) {}); });
}

TEST(TrackSelectors, AStaleHandleFailsWithItsKindsText) {
    const std::pair<std::string, std::string> cases[] = {
        {"Audio", stale_handle_texts<AudioTrack>(new_audio_track("out"))},
        {"Go", stale_handle_texts<GoTrack>(new_go_track("cue"))},
        {"Click", stale_handle_texts<ClickTrack>(new_click_track("out"))},
        {"Control", stale_handle_texts<ControlTrack>(new_control_track())},
    };
    // Reading and peeking share one text and writing has its own, so the read text is expected
    // twice.
    for (const auto& [kind, seen] : cases) {
        const std::string read = "Selector that was created to match " + kind + " read after variant changed";
        const std::string written = "Selector that was created to match " + kind + " written after variant changed";
        EXPECT_EQ(seen, read + "|" + read + "|" + written) << kind;
    }
}

// A write through the handle wakes the readers of the kind fields and of the track, not of the
// track's name beside them.
TEST(TrackSelectors, AWriteWakesTheKindAndTheTrackButNoSibling) {
    Harness h;
    with_tracks(h, {new_audio_track("out")});
    auto track = tracks_of(*h).at(0);
    int kind_reads = 0, track_reads = 0, name_reads = 0;
    reactive::Effect kind_reader([&] {
        (void)audio_track_selector(track)->with([](const AudioTrack& a) { return a.volume; });
        ++kind_reads;
    });
    reactive::Effect track_reader([&] {
        (void)track.with([](const Track& t) { return t.id; });
        ++track_reads;
    });
    reactive::Effect name_reader([&] {
        (void)track.field(&Track::name, 1).read();
        ++name_reads;
    });
    // The effects have to run once to be subscribed to what they read. Those first runs are zeroed
    // next, so the counts below come from the write alone.
    reactive::flush_effects();
    kind_reads = track_reads = name_reads = 0;
    audio_track_selector(track)->update([](AudioTrack& a) { a.volume = 0.5; });
    reactive::flush_effects();
    EXPECT_EQ(kind_reads, 1);
    EXPECT_EQ(track_reads, 1);
    EXPECT_EQ(name_reads, 0);
    EXPECT_EQ((*h).peek().project.cues[0].tracks[0].audio()->volume, 0.5);
}

TEST(TrackSelectors, TheEditorsAnalysisKeepsTheTrackAndPassesForce) {
    Harness h;
    Track audio = new_audio_track("out");
    audio.audio()->path = "/m/old.wav";
    audio.audio()->checksum = 77;
    with_tracks(h, {audio});
    // The callback just records the requests. No analysis runs, so nothing changes the checksum of
    // 77 between the two calls.
    std::vector<TrackAnalysisStart> started;
    (*h).services().start_analysis = [&](const TrackAnalysisStart& r) { started.push_back(r); };
    auto handle = audio_track_selector_at(tracks_of(*h), 0);
    // The path is the one the track already has, so path_changed stays false even though the
    // analysis is forced. The second call brings another path without force: it is written to the
    // track and path_changed is true.
    start_track_analysis_in_editor(*h, *handle, "cue", audio.id, "/m/old.wav", true);
    start_track_analysis_in_editor(*h, *handle, "cue", audio.id, "/m/new.wav", false);
    ASSERT_EQ(started.size(), 2u);
    // Neither request asks for normalizing or trimming, and both carry the track's checksum, even
    // the one whose path changed.
    for (const auto& r : started) {
        EXPECT_TRUE(r.existing_track);
        EXPECT_FALSE(r.normalize);
        EXPECT_FALSE(r.trim);
        EXPECT_EQ(r.old_checksum, 77u);
        EXPECT_EQ(r.cue_id, "cue");
    }
    EXPECT_TRUE(started[0].force);
    EXPECT_FALSE(started[0].path_changed);
    EXPECT_FALSE(started[1].force);
    EXPECT_TRUE(started[1].path_changed);
    EXPECT_EQ((*h).peek().project.cues[0].tracks[0].audio()->path, "/m/new.wav");
}

}  // namespace
}  // namespace state_test
