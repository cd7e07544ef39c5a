// Copying tracks to the clipboard and pasting them into the same cue or another: positions and
// selection, marker renumbering, references across cues, Stop All targets, and the analysis of
// the pasted audio tracks.
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "edits_rig.hpp"
#include "engine/events/main_window_post.hpp"

namespace edits_test {
namespace {

// The largest 32-bit marker id. No id follows it, so the tests near it show what happens when the
// numbering runs out.
constexpr std::uint32_t top_id = std::numeric_limits<std::uint32_t>::max();

// Starts from the one-letter track and overrides its id and name. A number in `markers` serves as
// the marker's id and as its position in seconds, so {1, 2} gives marker 1 at 1 s and marker 2 at
// 2 s. A `trigger_marker` of 0 means the track refers to no marker.
Track audio(const std::string& id, std::vector<std::uint32_t> markers = {}, std::uint32_t trigger_marker = 0) {
    Track t = letter_tracks("A")[0];
    t.id = t.name = id;
    t.marker = marker_id_value(trigger_marker);
    for (auto m : markers) t.audio()->markers.push_back({marker_id_value(m), core::Duration::from_secs(m)});
    return t;
}

// Id and name are both `id`, so a test can refer to the track by the text it sees in the list. An
// `end_marker` of 0 leaves the click without an end marker.
Track click_track(const std::string& id, std::uint32_t end_marker = 0) {
    Track t = new_click_track("out");
    t.id = t.name = id;
    t.click()->endmarker = marker_id_value(end_marker);
    return t;
}

// Joins the ids in stored order, as in "8,9". The ids go through marker_number, so large ones
// print as unsigned numbers. The track must be an audio track, since audio() is dereferenced
// unchecked.
std::string marker_ids(const Track& t) {
    std::string out;
    for (const auto& m : t.audio()->markers) out += (out.empty() ? "" : ",") + std::to_string(marker_number(m.id));
    return out;
}

TEST(NextMarkerId, OneAboveEveryMarkerAndReferenceComparedUnsigned) {
    struct Case {
        const char* name;
        std::vector<Track> tracks;
        std::optional<std::uint32_t> next;
    };
    Track synced = audio("S");
    // No track here owns marker 9, and the stored markers stop at 7. The expected 10 can therefore
    // come only from counting the reference itself.
    synced.audio()->syncmarker = 9;
    const Case cases[] = {
        {"markers 1, 2, 7 and sync marker 9", {audio("X", {1, 2}), audio("Y", {7}), synced}, 10},
        {"a trigger referring to marker 12, no markers", {audio("X", {}, 12)}, 13},
        {"a click ending at marker 20", {audio("X", {3}), click_track("K", 20)}, 21},
        {"no tracks", {}, 1},
        {"an id above the signed range", {audio("X", {3'000'000'000u})}, 3'000'000'001u},
        {"the last id but one", {audio("X", {top_id - 1})}, top_id},
        {"the last id", {audio("X", {top_id})}, std::nullopt},
    };
    for (const auto& c : cases) {
        // An empty optional means that no id is left: after the last id a plain increment would
        // wrap to 0, the value that stands for no marker.
        EXPECT_EQ(next_marker_id(cue_with("c", c.tracks)), c.next) << c.name;
    }
}

TEST(TrackCopy, CopiesTheMultiSelectionOrTheRowAlone) {
    Harness h;
    h.set_cues({cue_with("cue", letter_tracks("ABCD"))});
    // Row 1 is selected and rows 1 and 2 form the multi-selection. Row 2 belongs to it, so B and C
    // are copied together; row 0 does not, so A is copied alone.
    const TrackRowSelection selection{1, {1, 2}};
    // Renders the clipboard as the source cue, a colon and the track names. An emptied clipboard
    // reads ":", which also shows that the source cue was cleared along with the content.
    const auto clipboard = [&] {
        const auto& board = (*h).peek().clipboard;
        std::string out = board.source_cue + ":";
        if (board.content) {
            for (const auto& t : std::get<ClipboardTracks>(*board.content).tracks) out += " " + t.name;
        }
        return out;
    };
    copy_cue_tracks(*h, "cue", selection, 2);
    EXPECT_EQ(clipboard(), "cue: B C");
    copy_cue_tracks(*h, "cue", selection, 0);
    EXPECT_EQ(clipboard(), "cue: A");
    copy_cue_tracks(*h, "cue", selection, 9);
    EXPECT_EQ(clipboard(), ":") << "rows past the end empty the clipboard";
    EXPECT_FALSE((*h).peek().clipboard.content);
    // Fills the clipboard again first, so that the copy from the missing cue can be seen to leave
    // it alone. A bad row in a cue that exists empties it instead.
    copy_cue_tracks(*h, "cue", selection, 1);
    copy_cue_tracks(*h, "gone", selection, 0);
    EXPECT_EQ(clipboard(), "cue: B C") << "a cue that is gone copies nothing";
}

TEST(TrackPaste, InsertsOneBlockAndKeepsTheSelectedTrack) {
    struct Case {
        const char* name;
        const char* tracks;
        std::uint64_t selected;
        std::optional<std::uint64_t> position;
        const char* order;
        std::uint64_t after;
    };
    // B and C are pasted in all cases. With D selected at row 1, a paste at row 1 pushes D to 1 +
    // 2 = 3. A paste below the selection, at the end, past it or without a position leaves the
    // selected row where it was.
    const Case cases[] = {
        {"at row 1, above the selection", "AD", 1, 1, "A B C D", 3},
        {"at row 1, below the selection", "AD", 0, 1, "A B C D", 0},
        {"without a position", "AD", 1, std::nullopt, "A D B C", 1},
        {"at the end", "AD", 1, 2, "A D B C", 1},
        {"past the end", "AD", 1, 7, "A D B C", 1},
        {"into an empty cue", "", 0, 0, "B C", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.set_cues({cue_with("src", letter_tracks("BC")), cue_with("cue", letter_tracks(c.tracks))});
        copy_cue_tracks(*h, "src", {0, {0, 1}}, 0);
        // Read after the copy and before the paste, so the difference counts the writes of the
        // paste alone.
        const std::uint64_t writes = (*h).cues().write_mark();
        // The paste returns the row to select afterwards.
        EXPECT_EQ(paste_cue_tracks(*h, "cue", c.selected, c.position), c.after);
        EXPECT_EQ(names(*h, 1), c.order);
        EXPECT_EQ((*h).cues().write_mark(), writes + 1) << "the block enters in one write";
    }
}

TEST(TrackPaste, MarkersAreRenumberedAboveTheCueAndReferencesFollowThem) {
    Harness h;
    const Track x = audio("X", {1, 2});
    const Track y = audio("Y", {}, 2);  // at marker 2 of X
    const Track z = audio("Z", {7});
    const Track w = audio("W", {}, 7);  // at marker 7 of Z, which is not copied
    h.set_cues({cue_with("cue", {x, y, z, w})});
    // Copies X, Y and W but not Z. The highest id in the cue is 7, so X's markers 1 and 2 become 8
    // and 9, and the copy of Y moves from 2 to 9. W's 7 has no copied marker to follow and stays.
    copy_cue_tracks(*h, "cue", {0, {0, 1, 3}}, 0);
    (void)paste_cue_tracks(*h, "cue", 0, std::nullopt);
    // A copy of the vector, not a reference, so it has to be read again after the second paste.
    auto tracks = (*h).peek().project.cues[0].tracks;
    ASSERT_EQ(names(*h), "X Y Z W X Y W");
    EXPECT_EQ(marker_ids(tracks[4]), "8,9");
    EXPECT_EQ(marker_number(tracks[5].marker), 9u);
    EXPECT_EQ(marker_number(tracks[6].marker), 7u) << "a marker of a track left behind is still the one meant";

    (void)paste_cue_tracks(*h, "cue", 0, std::nullopt);
    tracks = (*h).peek().project.cues[0].tracks;
    // Seven tracks plus three more. The clipboard still holds the ids 1 and 2, but the highest id
    // in the cue is now 9, so this paste numbers them 10 and 11.
    ASSERT_EQ(tracks.size(), 10u);
    EXPECT_EQ(marker_ids(tracks[7]), "10,11") << "a second paste gets ids of its own";
    EXPECT_EQ(marker_number(tracks[8].marker), 11u);
    // A set drops duplicates, so equal sizes mean that no two tracks share an id, originals
    // included.
    std::set<std::string> ids;
    for (const auto& t : tracks) ids.insert(t.id);
    EXPECT_EQ(ids.size(), tracks.size()) << "every pasted track has an id of its own";
}

TEST(TrackPaste, AtTheLastMarkerIdTheCopiesStayThereAndANoneReferenceStaysNone) {
    Harness h;
    // Z stores a marker whose id is the value that means "none"; P refers to no marker.
    h.set_cues({cue_with("cue", {audio("T", {top_id - 1}), audio("Z", {0, 5}), audio("P")})});
    // T is not copied, but its marker is the highest in the cue. The first copied marker takes the
    // last id, and the second finds none above it and gets the same one.
    copy_cue_tracks(*h, "cue", {0, {1, 2}}, 1);
    (void)paste_cue_tracks(*h, "cue", 0, std::nullopt);
    const auto& tracks = (*h).peek().project.cues[0].tracks;
    ASSERT_EQ(tracks.size(), 5u);
    EXPECT_EQ(marker_ids(tracks[3]), std::to_string(top_id) + "," + std::to_string(top_id));
    // Z's marker 0 was given a new id, yet P's 0 must not be looked up among the renumbered
    // markers, or P would start at a marker it never referred to.
    EXPECT_EQ(tracks[4].marker, 0) << "no marker stays no marker";
}

TEST(TrackPaste, IntoAnotherCueReferencesLeavingThePastedSetAreDropped) {
    Harness h;
    Track x = audio("X", {1, 2});
    x.audio()->syncclick = "K";
    Track s = audio("S");
    s.audio()->syncclick = "L";
    // K ends at X's marker 2, L at Z's marker 7; Y starts at X's marker 2.
    h.set_cues({cue_with("c1", {click_track("K", 2), x, audio("Y", {}, 2), audio("Z", {7}), click_track("L", 7), s}),
                cue_with("c2", {})});

    // The markers and clicks these two refer to are neither copied nor present in c2, so the
    // trigger becomes 0 and the sync becomes empty. In the same cue such references could have
    // stayed valid.
    copy_cue_tracks(*h, "c1", {0, {2, 5}}, 2);  // Y without X, S without its click
    (void)paste_cue_tracks(*h, "c2", 0, std::nullopt);
    auto pasted = (*h).peek().project.cues[1].tracks;
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_EQ(pasted[0].marker, 0);
    EXPECT_EQ(pasted[1].audio()->syncclick, "");

    // The first paste left two tracks in c2, so these copies stand at rows 2 to 5 in the order K,
    // X, Y, L.
    copy_cue_tracks(*h, "c1", {0, {0, 1, 2, 4}}, 0);  // K, X and Y together, L without Z
    (void)paste_cue_tracks(*h, "c2", 0, std::nullopt);
    pasted = (*h).peek().project.cues[1].tracks;
    ASSERT_EQ(pasted.size(), 6u);
    const Track& k2 = pasted[2];
    const Track& x2 = pasted[3];
    EXPECT_NE(k2.id, "K");
    EXPECT_EQ(x2.audio()->syncclick, k2.id) << "the copy follows its click track's copy";
    // No marker id was in use in c2, so numbering starts at 1 and the copies happen to keep their
    // old numbers.
    EXPECT_EQ(marker_ids(x2), "1,2");
    EXPECT_EQ(marker_number(pasted[4].marker), 2u);
    EXPECT_EQ(marker_number(k2.click()->endmarker), 2u);
    // L ended at marker 7 of Z, which was not copied, so its copy has no end marker.
    EXPECT_EQ(pasted[5].click()->endmarker, 0);
}

TEST(TrackPaste, StopAllGoTracksActOnTheCueTheyArePastedInto) {
    Harness h;
    std::vector<Track> gos;
    for (GoAction mode : {GoAction::StopAllCues, GoAction::StopAllCuesBefore, GoAction::PlayCue}) {
        Track go = new_go_track("c1");
        go.go()->mode = mode;
        gos.push_back(go);
    }
    // A target that is neither the source nor the destination cue, so keeping it can be told apart
    // from pointing it at c2. No cue c3 is in the list, and the target is kept all the same.
    gos[2].go()->target = "c3";
    h.set_cues({cue_with("c1", gos), cue_with("c2", {})});
    copy_cue_tracks(*h, "c1", {0, {0, 1, 2}}, 0);
    (void)paste_cue_tracks(*h, "c2", 0, std::nullopt);
    const auto& pasted = (*h).peek().project.cues[1].tracks;
    ASSERT_EQ(pasted.size(), 3u);
    EXPECT_EQ(pasted[0].go()->target, "c2");
    EXPECT_EQ(pasted[1].go()->target, "c2");
    EXPECT_EQ(pasted[2].go()->target, "c3");
}

TEST(TrackPaste, OnlyAudioCopiesAreAnalysedAgain) {
    Harness h;
    // Stands in for the main window and must be installed before the paste, whose events are then
    // read from `rx`.
    auto [tx, rx] = runtime::mpsc::unbounded_channel<MainWindowEvent>();
    set_main_window_sender(MainWindowSender(std::move(tx)));
    Track a = audio("A");
    a.audio()->path = "/m/a.wav";
    a.audio()->sourceinfo = SourceInfo{};
    a.audio()->peaks = std::make_shared<WaveformPeaks>();
    // One track of each of four kinds goes through the same paste, and a single event is expected,
    // for the audio track.
    h.set_cues({cue_with("c1", {a, new_go_track("c1"), click_track("K"), new_control_track()}), cue_with("c2", {})});
    copy_cue_tracks(*h, "c1", {0, {0, 1, 2, 3}}, 0);
    (void)paste_cue_tracks(*h, "c2", 0, std::nullopt);
    // The sender is not part of the harness, so it is taken out here to keep later tests from
    // using it. Events already queued can still be read below.
    set_main_window_sender(std::nullopt);

    const Track& copy = (*h).peek().project.cues[1].tracks.at(0);
    EXPECT_FALSE(copy.audio()->sourceinfo);
    EXPECT_FALSE(copy.audio()->peaks);
    EXPECT_TRUE((*h).peek().project.cues[0].tracks[0].audio()->peaks) << "the original keeps its analysis";
    // Collects whatever is queued. std::get throws if an event is of another kind, so an
    // unexpected one fails the test.
    std::vector<TrackChangeEvent> changes;
    while (auto event = rx.try_recv()) changes.push_back(std::get<TrackChangeEvent>(*event));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].cue_id, "c2");
    EXPECT_EQ(changes[0].track_id, copy.id);
    EXPECT_EQ(changes[0].audio_path, "/m/a.wav");
    EXPECT_TRUE(changes[0].keep_settings);
    EXPECT_FALSE(changes[0].force || changes[0].normalize_loudness || changes[0].trim_silence);
}

TEST(TrackPaste, ASameCuePasteAboveItsClickTrackDropsTheSyncReference) {
    Harness h;
    Track s = audio("S");
    s.audio()->syncclick = "K";
    h.set_cues({cue_with("cue", {click_track("K"), s})});
    // Row 1 with an empty multi-selection copies S alone. Pasted at row 0, the copy stands above
    // K, and a sync may only name a click track further up. The original, now at row 2, still has
    // K above it.
    copy_cue_tracks(*h, "cue", {}, 1);
    (void)paste_cue_tracks(*h, "cue", 0, 0);
    const auto& tracks = (*h).peek().project.cues[0].tracks;
    ASSERT_EQ(names(*h), "S K S");
    EXPECT_EQ(tracks[0].audio()->syncclick, "");
    EXPECT_EQ(tracks[2].audio()->syncclick, "K");
}

TEST(TrackPaste, NothingHappensWithoutTracksOnTheClipboardOrWithoutTheCue) {
    Harness h;
    h.set_cues({cue_with("cue", letter_tracks("AB"))});
    // The clipboard is still empty here. In all three refusals the selected row passed in comes
    // back unchanged.
    EXPECT_EQ(paste_cue_tracks(*h, "cue", 1, 0), 1u);
    clipboard_copy(*h, ClipboardCues{{make_cue("x")}});
    EXPECT_EQ(paste_cue_tracks(*h, "cue", 1, 0), 1u);
    // Puts a track on the clipboard, so that the missing cue is the one reason left for the next
    // paste to do nothing.
    copy_cue_tracks(*h, "cue", {}, 0);
    EXPECT_EQ(paste_cue_tracks(*h, "gone", 1, 0), 1u);
    EXPECT_EQ(names(*h), "A B");
}

}  // namespace
}  // namespace edits_test
