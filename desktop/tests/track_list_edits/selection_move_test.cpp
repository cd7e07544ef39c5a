// Row clicks, single and block moves, and files dropped on a cue's track list.
#include <gtest/gtest.h>

#include "edits_rig.hpp"

namespace edits_test {
namespace {

TEST(TrackRowClick, RangeClicksSpanFromTheAnchorAndPlainClicksEndThem) {
    struct Case {
        TrackRowSelection before;
        std::uint64_t row;
        bool range;
        const char* after;
    };
    // The selected row is the anchor and does not move on a range click, whichever side the click
    // falls. From anchor 3 a click on row 1 gives rows 1 to 3 in ascending order with 3 still
    // selected. A plain click makes its row the new anchor and empties the multi-selection.
    const Case cases[] = {
        {{1, {}}, 4, true, "1 [1,2,3,4]"},
        {{3, {}}, 1, true, "3 [1,2,3]"},
        {{2, {}}, 2, true, "2 [2]"},
        {{1, {1, 2, 3, 4}}, 2, false, "2 []"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(click_track_row(c.before, c.row, c.range)), c.after)
            << text(c.before) << " click " << c.row << (c.range ? " range" : "");
    }
}

TEST(TrackListMove, SingleAndBlockMovesKeepTheSelectionOnItsTracks) {
    struct Case {
        const char* name;
        const char* tracks;
        TrackRowSelection selection;
        std::uint64_t from, to;
        const char* order;
        const char* after;
    };
    // For a single track `to` is its final row: B goes from 1 to 3. A block moved down ends at
    // `to`, so B and C land on rows 3 and 4; moved up, it starts there. The selected row follows
    // its track, as when D moves above B and B goes from 1 to 2. A bad row leaves both order and
    // selection untouched.
    const Case cases[] = {
        {"down", "ABCDE", {1, {}}, 1, 3, "A C D B E", "3 []"},
        {"up", "ABCDE", {1, {}}, 3, 0, "D A B C E", "2 []"},
        {"block down", "ABCDE", {2, {1, 2}}, 1, 4, "A D E B C", "4 [3,4]"},
        {"block up", "ABCDE", {2, {1, 2}}, 2, 0, "B C A D E", "1 [0,1]"},
        {"a row outside the block moves alone", "ABCDE", {0, {1, 2}}, 4, 0, "E A B C D", "1 []"},
        {"source past the end", "ABC", {1, {}}, 3, 0, "A B C", "1 []"},
        {"target past the end", "ABC", {1, {}}, 0, 3, "A B C", "1 []"},
        {"block reaching past the end", "ABC", {0, {1, 5}}, 1, 0, "A B C", "0 [1,5]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // The cue in front puts "cue" at index 1, so a move that ignored the id would change the
        // wrong list.
        h.set_cues({make_cue("other"), cue_with("cue", letter_tracks(c.tracks))});
        EXPECT_EQ(text(move_cue_tracks(*h, "cue", c.selection, c.from, c.to)), c.after);
        EXPECT_EQ(names(*h, 1), c.order);
    }
}

TEST(TrackListMove, AMoveDropsASyncReferenceThatNowPointsForward) {
    Harness h;
    std::vector<Track> tracks = letter_tracks("AB");
    Track click = new_click_track("out");
    click.id = click.name = "K";
    // With K in front, A and B stand at rows 1 and 2, which the next two lines rely on.
    tracks.insert(tracks.begin(), click);
    tracks[1].audio()->syncclick = "K";
    tracks[2].audio()->syncclick = "K";
    h.set_cues({cue_with("cue", tracks)});
    (void)move_cue_tracks(*h, "cue", {}, 1, 0);  // A above its click
    const auto& now = (*h).peek().project.cues[0].tracks;
    EXPECT_EQ(names(*h), "A K B");
    // A now stands above K and loses its sync, while B is still below K and keeps it.
    EXPECT_EQ(now[0].audio()->syncclick, "");
    EXPECT_EQ(now[2].audio()->syncclick, "K");
}

TEST(TrackListDrop, DroppedFilesStandAtTheDropRowAndTheSelectionStays) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> row;
        std::vector<std::filesystem::path> files;
        const char* order;
        const char* after;
    };
    // The selection starts on C with rows 0 and 2 marked. Two files at row 1 push C from 2 to 4
    // and clear the multi-selection. At the end nothing shifts and it stays. With one file refused
    // the shift is by the one file added, from 2 to 3.
    const Case cases[] = {
        {"on row 1", 1, {"/m/N1.wav", "/m/N2.flac"}, "A N1 N2 B C", "4 []"},
        {"on the last row's end", 3, {"/m/N1.wav", "/m/N2.flac"}, "A B C N1 N2", "2 [0,2]"},
        {"without a row", std::nullopt, {"/m/N1.wav", "/m/N2.flac"}, "A B C N1 N2", "2 [0,2]"},
        {"on row 0, one file refused", 0, {"/m/N1.wav", "/m/notes.txt"}, "N1 A B C", "3 []"},
        {"nothing added", 0, {"/m/notes.txt"}, "A B C", "2 [0,2]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.set_cues({cue_with("cue", letter_tracks("ABC"))});
        EXPECT_EQ(text(drop_audio_files(*h, "cue", {2, {0, 2}}, c.files, c.row)), c.after);
        EXPECT_EQ(names(*h), c.order);
    }
}

TEST(TrackListDrop, FilesThatAreNotAudioAreNamedInOneNotice) {
    Harness h;
    h.set_cues({cue_with("cue", {})});
    // The byte 0xFF cannot occur in UTF-8, so this name cannot be shown as it is. The notice has
    // the replacement character U+FFFD in its place, encoded as EF BF BD.
    const std::vector<std::filesystem::path> files = {"/m/a.wav", "/m/notes.txt", "/m/b.mp3", "/m/cover.jpg",
                                                      "/m/\xff.doc"};
    // Returns how many files were added. The track names are the file names without their
    // extensions.
    EXPECT_EQ(append_audio_files(*h, "cue", files), 2u);
    EXPECT_EQ(names(*h), "a b");
    ASSERT_EQ(notices(*h).size(), 1u);
    EXPECT_EQ(notices(*h)[0], "Not audio files, not added: notes.txt, cover.jpg, \xEF\xBF\xBD.doc");
    EXPECT_EQ((*h).peek().notifications[0].level, NotificationLevel::Warning);

    EXPECT_EQ(append_audio_files(*h, "gone", files), 0u) << "a cue that is gone takes nothing";
    // The missing cue raises no second notice, although the same refused files were passed.
    EXPECT_EQ(notices(*h).size(), 1u);
}

}  // namespace
}  // namespace edits_test
