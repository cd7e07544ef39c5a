// The Edit Cue window keeps its selection on the same tracks while the cue's list changes
// elsewhere, resets the waveform view only when another track is selected, and writes the row it
// scrolls to into the page as a JSON string.
#include "ui/windows/edit_cue/track_selection.hpp"

#include "edit_cue_harness.hpp"

namespace {

using namespace edit_cue_test;

using TrackSelection = Window;

TEST_F(TrackSelection, FollowsTheSameTracksWhenTheListChangesElsewhere) {
    struct Case {
        const char* name;
        Ids before;
        std::uint64_t selected;
        Rows multi;
        Ids after;
        std::uint64_t selected_after;
        Rows multi_after;
    };
    const Case cases[] = {
        {"the selected track moved to the end", {"a", "b", "c"}, 1, {}, {"a", "c", "b"}, 2, {}},
        {"a track above the multi-selection deleted", {"a", "b", "c", "d"}, 1, {1, 2}, {"b", "c", "d"}, 0, {0, 1}},
        {"a track of the multi-selection deleted", {"a", "b", "c", "d"}, 1, {1, 2}, {"a", "b", "d"}, 1, {}},
        {"the selected track deleted: its position stays", {"a", "b", "c"}, 1, {}, {"a", "c"}, 1, {}},
        {"a track inserted above", {"a", "b"}, 1, {}, {"n", "a", "b"}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.cues().write({cue("c1", c.before), cue("c2")});
        mount();
        select(c.selected, c.multi);
        set_tracks(0, c.after);
        EXPECT_EQ(window_state().selected_track.peek(), c.selected_after);
        EXPECT_EQ(window_state().track_selection.peek(), c.multi_after);
    }
}

TEST_F(TrackSelection, AfterTheSelectedTrackLeftTheTrackNowShownIsTheOneThatIsFollowed) {
    mount();
    select(1);
    set_tracks(0, {"a", "c"});  // b deleted elsewhere: c is shown at 1
    set_tracks(0, {"c", "a"});  // then moved
    EXPECT_EQ(window_state().selected_track.peek(), 0u) << "still c";
}

TEST_F(TrackSelection, AnotherSelectedTrackResetsTheWaveformViewAMoveOrTheSameTrackDoesNot) {
    mount();
    const auto& s = window_state();
    s.waveform_zoom.write(4.0);
    s.waveform_scroll.write(120.0);
    set_tracks(0, {"c", "a", "b"});  // a moves: still selected
    EXPECT_EQ(s.selected_track.peek(), 1u);
    EXPECT_EQ(s.waveform_zoom.peek(), 4.0);
    select(1);  // the same track again
    EXPECT_EQ(s.waveform_zoom.peek(), 4.0);
    select(2);
    EXPECT_EQ(s.waveform_zoom.peek(), 1.0);
    EXPECT_EQ(s.waveform_scroll.peek(), 0.0);
}

TEST_F(TrackSelection, SelectingARowOfACueThatIsGoneOnlyEndsTheMultiSelection) {
    mount();
    select(2, {1, 2});
    edit_cue::select_track_at(0, store, "gone", window_state());
    EXPECT_TRUE(window_state().track_selection.peek().empty());
    EXPECT_EQ(window_state().selected_track.peek(), 2u);
    EXPECT_TRUE(scrolled_rows().empty());
}

}  // namespace
