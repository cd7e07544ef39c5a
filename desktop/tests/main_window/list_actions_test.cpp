/*
 * Calls the callbacks behind the cue list's rows and menus, then reads back what each did to the
 * store. Each test seeds cues, selection, group tab or clipboard through the rig, makes the call,
 * and compares short strings with one letter per cue. Copy, paste, grouping, selecting and moving
 * show in the store as soon as the call returns. Playing, stopping, deleting and importing finish
 * in tasks, so those tests settle the rig before they look.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/state/cue_list.hpp"
#include "engine/state/notifications.hpp"
#include "keys_harness.hpp"

namespace main_window_test {
namespace {

// The rig has to stay declared above the callbacks: members are built in order, and the callbacks
// are made from the rig's handles.
struct ListActions : ::testing::Test {
    KeysRig rig;
    main::CueListCallbacks list = main::main_cue_list_callbacks(rig.handles());

    // Names keep the letters of the cues the copies came from (ids are new on paste).
    std::string names() {
        std::string out;
        for (const auto& c : rig.store().peek().project.cues) out += c.name;
        return out;
    }
    // One character per cue in list order, with "-" for a cue in no group. Positions line up with
    // names() only while group names are one letter long.
    std::string groups() {
        std::string out;
        for (const auto& c : rig.store().peek().project.cues) out += c.group.empty() ? "-" : c.group;
        return out;
    }
    std::vector<std::uint32_t> numbers() {
        std::vector<std::uint32_t> out;
        for (const auto& c : rig.store().peek().project.cues) out.push_back(c.number);
        return out;
    }
    // Fills the clipboard directly, without list.copy, so a paste test does not depend on which
    // rows are in the list or selected.
    void copy_to_clipboard(const std::string& letters, const std::string& group) {
        // Built in place, as the list actions build theirs: moving a cue list into the variant
        // gives g++ 12 a false maybe-uninitialized report.
        state::ClipboardContent content{std::in_place_type<state::ClipboardCues>};
        auto& cues = std::get<state::ClipboardCues>(content);
        for (char l : letters) cues.cues.push_back(state_test::make_cue(std::string(1, l), group));
        state::clipboard_copy(rig.store(), std::move(content));
    }
};

// Rows at or after the insertion point move down by the number of pasted cues, and the selected
// index moves with them: with three cues put in at row 2, selected 3 becomes 6 while selected 1
// stays. An active group tab overrides the group the copies came from, also when a row is given;
// without a tab they keep group 2.
TEST_F(ListActions, PasteGoesInFrontOfTheRowWithNewNumbersAndTheSelectionStaysOnItsCue) {
    struct Case {
        std::optional<std::uint64_t> row;
        std::string active_group;
        std::uint64_t selected;
        std::string names;
        std::string groups;
        std::uint64_t selected_after;
    };
    // Cues a..e in groups 1 1 2 2 1; the clipboard holds x, y, z copied from group 2.
    const std::vector<Case> cases = {
        {2, "", 3, "abxyzcde", "11222221", 6},
        {2, "", 1, "abxyzcde", "11222221", 1},
        {2, "", 2, "abxyzcde", "11222221", 5},  // the selected cue moves down with its row
        {9, "", 4, "abcdexyz", "11221222", 4},  // a row past the end appends
        // From the list's own menu: the end, or right after the active group's last cue, with
        // every pasted cue in that group.
        {std::nullopt, "", 0, "abcdexyz", "11221222", 0},
        {std::nullopt, "2", 3, "abcdxyze", "11222221", 3},
        {std::nullopt, "1", 0, "abcdexyz", "11221111", 0},
        {0, "1", 0, "xyzabcde", "11111221", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << (c.row ? std::to_string(*c.row) : "none") << " group '"
                                        << c.active_group << "' selected " << c.selected);
        rig.set_cues("abcde", {"1", "1", "2", "2", "1"});
        // The counter holds the last number given out, so from 5 the three copies get 6, 7 and 8.
        // It is set again for each case because a paste moves it on.
        rig.store().project().update([](auto& p) { p.next_cue_number = 5; });
        rig.store().active_group().write(c.active_group);
        rig.store().selected_index().write(c.selected);
        // Starts non-empty so that the check below proves the paste cleared it; the old indices
        // could name other cues once rows have moved.
        rig.store().multi_selection().write({0, 1});
        copy_to_clipboard("xyz", "2");
        list.paste(c.row);
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(groups(), c.groups);
        EXPECT_EQ(rig.store().peek().selected_index, c.selected_after);
        EXPECT_TRUE(rig.store().peek().multi_selection.empty());
    }
    // The copies got the next three numbers.
    EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{6, 7, 8, 1, 2, 3, 4, 5}));
}

// An empty list is the exception to the shifting rule: there is no selected cue to follow. Moving
// index 0 down by the two pasted cues would give 2, past the end of the new list.
TEST_F(ListActions, PasteIntoAnEmptyListLeavesTheSelectionAtTheStart) {
    rig.set_cues("");
    copy_to_clipboard("xy", "");
    list.paste(std::nullopt);
    EXPECT_EQ(names(), "xy");
    EXPECT_EQ(rig.store().peek().selected_index, 0u);
}

// The first paste meets a clipboard nothing was copied to, the second one that holds tracks
// instead of cues. Neither may use up a cue number, hence the check that the counter is still 0.
TEST_F(ListActions, PasteOfNothingOrOfTracksChangesNothing) {
    rig.set_cues("ab");
    list.paste(0);
    state::clipboard_copy_tracks(rig.store(), {tolvane::engine::Track{}}, "a");
    list.paste(0);
    EXPECT_EQ(rig.cue_ids(), "ab");
    EXPECT_EQ(rig.store().peek().project.next_cue_number, 0u);
}

TEST_F(ListActions, PastedCopiesAreNewCuesAnalysedAfresh) {
    std::vector<state::TrackAnalysisStart> analysed;
    // Records the requests instead of analysing anything, so the test can see which cue and track
    // ids each one carries.
    rig.store().services().start_analysis = [&](const state::TrackAnalysisStart& s) { analysed.push_back(s); };
    auto source = state_test::make_cue("a");
    tolvane::engine::Track audio;
    audio.id = "t";
    tolvane::engine::AudioTrack a;
    a.path = "/media/a.wav";
    // Gives the source an analysis result, and below a played mark, so that their absence from the
    // copy shows they were dropped and not merely never set.
    a.sourceinfo.emplace();
    audio.kind = a;
    source.tracks = {audio};
    source.finished = true;
    rig.h.set_cues({source});
    list.copy(0);
    list.paste(std::nullopt);

    // Taken after the paste, since adding a cue may move the list's storage and leave earlier
    // references dangling.
    const auto& cues = rig.store().peek().project.cues;
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_NE(cues[1].id, "a");
    EXPECT_NE(cues[1].tracks[0].id, "t");
    EXPECT_FALSE(cues[1].finished);
    EXPECT_FALSE(cues[1].tracks[0].audio()->sourceinfo) << "the copy's results go";
    EXPECT_TRUE(cues[0].tracks[0].audio()->sourceinfo) << "the original keeps its own";
    ASSERT_EQ(analysed.size(), 1u);
    // The request has to carry the ids made by the paste; with the source's ids the results would
    // go to the original track.
    EXPECT_EQ(analysed[0].cue_id, cues[1].id);
    EXPECT_EQ(analysed[0].track_id, cues[1].tracks[0].id);
    EXPECT_EQ(analysed[0].path, "/media/a.wav");
    EXPECT_TRUE(analysed[0].existing_track) << "its settings are kept";
}

TEST_F(ListActions, CopyAndGroupTakeTheMultiSelectionWhenItHoldsTheRow) {
    struct Case {
        std::uint64_t row;
        std::string copied;  // names on the clipboard, in order
        std::string groups;  // after picking group "g" on the row
    };
    // Multi-selection d, a, b (picked in that order); cues in groups 1 2 1 2 1.
    const std::vector<Case> cases = {
        {0, "dab", "gg1g1"},
        {3, "dab", "gg1g1"},
        {2, "c", "12g21"},
        {7, "", "12121"},  // a row past the end copies nothing (the clipboard is emptied)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        rig.set_cues("abcde", {"1", "2", "1", "2", "1"});
        // A leftover cue on the clipboard, so that the case with a row past the end can tell an
        // emptied clipboard from an untouched one.
        copy_to_clipboard("q", "");
        rig.store().multi_selection().write({3, 0, 1});
        list.copy(c.row);
        std::string copied;
        if (const auto& content = rig.store().peek().clipboard.content) {
            // Ids can be compared here because copying keeps them; new ones are made at the paste.
            // The order is that of picking, so indices 3, 0, 1 read "dab" and not "abd".
            for (const auto& cue : std::get<state::ClipboardCues>(*content).cues) copied += cue.id;
        }
        EXPECT_EQ(copied, c.copied);
        EXPECT_EQ(rig.store().peek().multi_selection, (std::vector<std::uint64_t>{3, 0, 1})) << "copy keeps it";
        list.set_group(c.row, "g");
        EXPECT_EQ(groups(), c.groups);
        // Picking a group clears the multi-selection in every case, even when the row was not part
        // of it or does not exist.
        EXPECT_TRUE(rig.store().peek().multi_selection.empty());
    }
}

TEST_F(ListActions, NoneTakesTheMultiSelectionOutOfEveryGroup) {
    rig.set_cues("abcd", {"1", "2", "1", "2"});
    rig.store().multi_selection().write({0, 1, 3});
    // An empty name means no group. Row 1 is in the multi-selection, so rows 0, 1 and 3 all lose
    // theirs, while c at row 2 keeps group 1.
    list.set_group(1, "");
    EXPECT_EQ(groups(), "--1-");
}

TEST_F(ListActions, SelectMoveDeleteAndEditReachTheirOperations) {
    rig.set_cues("abcd");
    list.select(2, false);
    EXPECT_EQ(rig.store().peek().selected_index, 2u);
    // With true the selection extends from the selected row to the given one, both included: from
    // 2 to 0 gives 0, 1, 2 in ascending order.
    list.select(0, true);
    EXPECT_EQ(rig.store().peek().multi_selection, (std::vector<std::uint64_t>{0, 1, 2}));
    list.select(3, false);
    list.move(3, 0);
    EXPECT_EQ(rig.cue_ids(), "dabc");
    EXPECT_EQ(rig.store().peek().selected_index, 0u) << "the selection moves with its cue";

    list.edit(2);
    EXPECT_EQ(rig.edit_cue_opened, std::vector<std::uint64_t>{2});

    // The list is "dabc" by now, so row 1 is a. The question is open as soon as the call returns,
    // but the cue goes only after the answer, when settling lets the waiting task continue.
    list.remove(1);
    EXPECT_EQ(rig.alert.peek().title, "Delete Cue");
    state::alert_respond(rig.alert, state::AlertChoice::Confirm);
    rig.settle();
    EXPECT_EQ(rig.cue_ids(), "dbc");
}

// Project files are told from media by their extension in either case, so two.TVPROJECT counts as
// a second project and is skipped with a warning. The other files are appended in drop order,
// named after the file without its extension.
TEST_F(ListActions, DroppedFilesBecomeCuesAndTheFirstProjectIsImported) {
    rig.set_cues("a");
    rig.store().services().load_project = [](const std::filesystem::path&) -> state::ProjectLoad {
        return tolvane::engine::project::Project{};
    };
    rig.store().services().audio_file_problem = [](const std::filesystem::path&) { return std::optional<std::string>(); };
    list.files_dropped({"/in/one.tvproject", "/in/x.wav", "/in/two.TVPROJECT", "/in/y.wav", "/in/z.mp3"}, std::nullopt);
    // The short sleep gives work on other threads real time to finish between passes. If the
    // import window never opens, the loop ends after 2000 passes and the checks below fail instead
    // of the test hanging.
    for (int i = 0; i < 2000 && rig.import_window_opened == 0; ++i) {
        rig.settle(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(names(), "axyz");
    EXPECT_EQ(rig.import_window_opened, 1);
    ASSERT_TRUE(rig.import_store.peek().imported);
    EXPECT_EQ(rig.import_store.peek().imported->second, "/in/one.tvproject");
    ASSERT_FALSE(rig.store().peek().notifications.empty());
    EXPECT_EQ(rig.store().peek().notifications.back().text,
              "Only one project is imported at a time, skipped /in/two.TVPROJECT");
    EXPECT_EQ(rig.store().peek().notifications.back().level, state::NotificationLevel::Warning);
}

TEST_F(ListActions, PlayButtonStopsAPlayingRowAndPlaysItFromTheStartOtherwise) {
    rig.set_cues("abc");
    // Selects the row about to be played, so that a select-next would show as index 2.
    rig.store().selected_index().write(1);
    list.toggle_play(1);
    rig.settle();
    ASSERT_EQ(rig.h.playback.plays.size(), 1u);
    EXPECT_EQ(rig.h.playback.plays[0].cue_id, "b");
    EXPECT_EQ(rig.h.playback.plays[0].position, 0.0);
    EXPECT_EQ(rig.store().peek().selected_index, 1u) << "select-next is for GO, not for the row's button";

    // Looking up a missing key inserts a default entry, and an entry for b is enough for the row
    // to count as playing. The next toggle then stops it instead of starting it again.
    rig.store().field(&state::GlobalStore::live_playback, state::StoreField::live_playback).update([](auto& live) {
        live.live_cues["b"];
    });
    list.toggle_play(1);
    rig.settle();
    ASSERT_EQ(rig.h.playback.stops.size(), 1u);
    EXPECT_EQ(rig.h.playback.stops[0].cue_id, "b");
    EXPECT_EQ(rig.h.playback.plays.size(), 1u);

    list.toggle_play(3);  // past the end
    list.play_from(3, 0.5);
    rig.settle();
    EXPECT_EQ(rig.h.playback.plays.size(), 1u);
    EXPECT_EQ(rig.h.playback.stops.size(), 1u);
}

TEST_F(ListActions, SeekPlaysFromThatFractionWithoutMovingTheSelection) {
    rig.set_cues("abc");
    rig.store().selected_index().write(2);
    // The second argument reaches the playback port unchanged, as a fraction of the cue and not as
    // seconds.
    list.play_from(2, 0.5);
    rig.settle();
    ASSERT_EQ(rig.h.playback.plays.size(), 1u);
    EXPECT_EQ(rig.h.playback.plays[0].cue_id, "c");
    EXPECT_EQ(rig.h.playback.plays[0].position, 0.5);
    EXPECT_EQ(rig.store().peek().selected_index, 2u);
}

// The cue is fixed at the press, not when the stop runs. Once a is deleted, b sits at row 0 and
// row 1 is c, so a stop that remembered only the row would hit the wrong cue.
TEST_F(ListActions, StopOfARowThatMovesWhileTheStopWaitsStopsThatCue) {
    rig.set_cues("abc");
    rig.store().field(&state::GlobalStore::live_playback, state::StoreField::live_playback).update([](auto& live) {
        live.live_cues["b"];
    });
    ResolvingPlayback port(rig.store());
    rig.store().services().playback = &port;
    {
        // Holding the port's lock keeps the stop waiting while the list changes. The lock is
        // released at the end of this block, and only the settle after it lets the stop through.
        auto busy = port.lock.try_lock();
        ASSERT_TRUE(busy.owns_lock());
        list.toggle_play(1);
        rig.settle();
        // A cue deleted above it while the stop waits for the playback manager.
        rig.store().cues().update([](auto& cues) { cues.erase(cues.begin()); });
    }
    rig.settle();
    EXPECT_EQ(port.resolved, "stop b at 0");
}

}  // namespace
}  // namespace main_window_test
