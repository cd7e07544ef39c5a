// Deleting tracks after the confirmation (the selection stays on its track, the cue and the
// tracks are found again by id after every wait) and the marker dropped at a playing track's
// position.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>

#include "edits_rig.hpp"
#include "engine/playback/track_state.hpp"

namespace edits_test {
namespace {

// The deletion task with its alert answer at hand; `reveals` records the final reveal.
struct Deletion {
    Harness& h;
    // Starts at the row the test names and is handed to the task as the list's selection.
    reactive::Signal<std::uint64_t> selected;
    std::vector<std::int64_t> reveals;
    // Optional so that a test can drop the sender without answering, which ends the task's wait
    // with no reply.
    std::optional<AlertReplySender> reply;
    std::optional<runtime::JoinHandle<void>> task;

    // Spawns the deletion for the cue "cue", the id the tests give the list they delete from.
    Deletion(Harness& harness, std::uint64_t selected_row, std::vector<std::string> ids)
        : h(harness), selected(selected_row) {
        auto [tx, rx] = runtime::oneshot::channel<AlertReply>();
        reply.emplace(std::move(tx));
        // The callback captures `this`, so the Deletion must not be moved or destroyed while the
        // task can still reveal a row.
        task.emplace(h.executor.spawn(delete_confirmed_tracks(*h, "cue", std::move(ids), selected, std::move(rx),
                                                              [this](std::int64_t row) { reveals.push_back(row); })));
        // Runs the task up to its wait for the reply, so checks made before the answer see a task
        // that has really started.
        h.settle();
    }
    // Call it once, while `reply` still holds the sender, which is dereferenced unchecked. It
    // returns void because ASSERT_TRUE returns from the function on failure.
    void answer(AlertChoice choice) {
        reply->send(AlertReply{choice, std::nullopt});
        h.settle();
        ASSERT_TRUE(task->is_finished());
    }
};

TEST(TrackDelete, TheTracksAskedAboutAreTheMultiSelectionHoldingTheRowOrTheRowAlone) {
    struct Case {
        const char* name;
        const char* cue;
        TrackRowSelection selection;
        std::uint64_t row;
        const char* ids;
    };
    // Row 3 is part of {0, 3, 5}, so A and D are named, and row 5 is skipped because the five
    // tracks end at row 4. Row 2 is outside {0, 3}, so C stands alone.
    const Case cases[] = {
        {"a row outside the multi-selection", "cue", {2, {0, 3}}, 2, "C"},
        {"a row of it, one row past the end", "cue", {3, {0, 3, 5}}, 3, "A D"},
        {"a row past the end", "cue", {0, {}}, 7, ""},
        {"a cue that is gone", "gone", {0, {}}, 0, ""},
    };
    for (const auto& c : cases) {
        Harness h;
        h.set_cues({cue_with("cue", letter_tracks("ABCDE"))});
        std::string ids;
        for (const auto& id : tracks_to_delete(*h, c.cue, c.selection, c.row)) ids += (ids.empty() ? "" : " ") + id;
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

TEST(TrackDelete, TheSelectionStaysOnItsTrack) {
    struct Case {
        const char* name;
        std::uint64_t selected;
        std::vector<std::string> ids;
        const char* left;
        std::int64_t revealed;  // the window clamps it into the list
    };
    // Deleting B above the selected D moves the selection from 3 to 2. Deleting the selected track
    // leaves the row number, which may then be one past the end. X does not exist and shifts
    // nothing, so removing A takes C from 2 to 1.
    const Case cases[] = {
        {"the selected track", 1, {"B"}, "A C D", 1},
        {"a track above the selection", 3, {"B"}, "A C D", 2},
        {"the selected last track", 3, {"D"}, "A B C", 3},
        {"two tracks below the selection", 0, {"B", "C"}, "A D", 0},
        {"a track already gone is skipped", 2, {"X", "A"}, "B C D", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.set_cues({cue_with("cue", letter_tracks("ABCD"))});
        Deletion deletion(h, c.selected, c.ids);
        EXPECT_EQ(names(*h), "A B C D") << "nothing goes before the answer";
        deletion.answer(AlertChoice::Confirm);
        EXPECT_EQ(names(*h), c.left);
        // Comparing the whole list also checks that the row was revealed exactly once.
        EXPECT_EQ(deletion.reveals, std::vector<std::int64_t>{c.revealed});
    }
}

TEST(TrackDelete, NothingIsDeletedWithoutAConfirmationOrWithoutTheCue) {
    struct Case {
        const char* name;
        // How the wait for the answer ends; the checks afterwards are the same for all cases.
        std::function<void(Harness&, Deletion&)> then;
    };
    const Case cases[] = {
        {"cancelled", [](Harness&, Deletion& d) { d.answer(AlertChoice::Cancel); }},
        {"the alert replaced",
         [](Harness& h, Deletion& d) {
             // Destroying the sender without a reply must end the task too, or it would wait
             // forever.
             d.reply.reset();
             h.settle();
         }},
        {"the cue deleted while the alert was open",
         [](Harness& h, Deletion& d) {
             (*h).cues().update([](std::vector<Cue>& cues) { cues.erase(cues.begin()); });
             // Confirmed after the cue was erased, so "twin" now stands at index 0 with tracks B
             // and C of its own. They must survive.
             d.answer(AlertChoice::Confirm);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // A cue with the same track ids stands beside it: a lookup by position would hit that one.
        h.set_cues({cue_with("cue", letter_tracks("ABCD")), cue_with("twin", letter_tracks("ABCD"))});
        Deletion deletion(h, 0, {"B", "C"});
        c.then(h, deletion);
        EXPECT_TRUE(deletion.task->is_finished());
        for (const auto& cue : (*h).peek().project.cues) EXPECT_EQ(cue.tracks.size(), 4u) << cue.id;
        EXPECT_TRUE(deletion.reveals.empty());
        // Nothing may be stopped either: a refused deletion must not silence a playing track.
        EXPECT_TRUE(h.playback.track_stops.empty());
    }
}

TEST(TrackDelete, EachTrackIsStoppedUnderTheLockThenRemovedFromItsCueFoundAgain) {
    Harness h;
    Track click1 = new_click_track("out");
    click1.id = "K1";
    Track click2 = new_click_track("out");
    click2.id = "K2";
    std::vector<Track> audio = letter_tracks("AB");
    // The cue reads K1, A, K2, B, with A synced to K1 and B to K2. Deleting K2 must clear B's sync
    // and leave A's.
    audio[0].audio()->syncclick = "K1";
    audio[1].audio()->syncclick = "K2";
    h.set_cues({cue_with("cue", {click1, audio[0], click2, audio[1]})});

    // The test holds the playback lock itself, so the removal is parked at it and the cue list can
    // change in the meantime.
    auto busy = h.playback.lock.try_lock();
    ASSERT_TRUE(busy.owns_lock());
    auto task = h.executor.spawn(remove_cue_track(*h, "cue", "K2"));
    h.settle();
    EXPECT_EQ((*h).peek().project.cues[0].tracks.size(), 4u) << "the removal waits for the playback lock";
    (*h).cues().update([](std::vector<Cue>& cues) { cues.insert(cues.begin(), make_cue("new")); });
    // A new cue was inserted in front while the task waited, which moved "cue" from index 0 to 1.
    // An index or reference kept from before the wait would now hit the wrong cue.
    busy.unlock();
    h.settle();
    ASSERT_TRUE(task.is_finished());

    ASSERT_EQ(h.playback.track_stops.size(), 1u);
    EXPECT_EQ(h.playback.track_stops[0].cue_id, "cue");
    EXPECT_EQ(h.playback.track_stops[0].track_id, "K2");
    EXPECT_FALSE(h.playback.track_stops[0].fade || h.playback.track_stops[0].curve) << "the stop-fade settings apply";
    // One entry per stop, telling whether the lock was held at that moment.
    EXPECT_EQ(h.playback.track_stops_locked, std::vector<bool>{true});
    const auto& left = (*h).peek().project.cues[1].tracks;
    // K1, A and B remain, so B has moved up from row 3 to row 2.
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[1].audio()->syncclick, "K1") << "a sync to a click above stays";
    EXPECT_EQ(left[2].audio()->syncclick, "") << "a sync to the deleted click goes";
}

TEST(MarkerAtPlayhead, TakesThePlayingPositionAndTheNextFreeId) {
    constexpr std::uint32_t top_id = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        const char* name;
        bool playing;
        std::uint32_t largest;  // the largest marker id of the cue
        bool added;
        const char* markers;  // of the track afterwards, "id@seconds"
        bool notice;
    };
    // The playing position is 72000 frames at 48000 per second, hence 1.5 s. The last free id can
    // still be used, but with that one taken no marker is added.
    const Case cases[] = {
        {"playing", true, 7, true, "7@0 8@1.5", false},
        {"not playing", false, 7, false, "7@0", false},
        {"the last id but one in use", true, top_id - 1, true, "4294967294@0 4294967295@1.5", false},
        {"every id above taken", true, top_id, false, "4294967295@0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        std::vector<Track> tracks = letter_tracks("AB");
        // The marker sits at position zero and sets the highest id in the cue, so the new id is
        // this one plus one.
        tracks[0].audio()->markers.push_back({marker_id_value(c.largest), {}});
        h.set_cues({cue_with("cue", tracks)});
        if (c.playing) {
            auto state = std::make_shared<playback::TrackState>();
            state->sample_rate = 48000;
            state->position.store(72000);
            playback::LiveTrack row;
            row.kind = playback::LiveTrackKind::Sounding;
            row.shared = state;
            playback::LivePlayback live;
            // The live entry is stored under its cue, and the next line maps the track back to
            // that cue. Both tables are filled so that they agree.
            live.live_cues["cue"].tracks["A"] = row;
            live.track_cues["A"] = "cue";
            (*h).field(&GlobalStore::live_playback, StoreField::live_playback).write(live);
        }
        EXPECT_EQ(add_marker_at_playhead(*h, "cue", "A"), c.added);
        std::string markers;
        for (const auto& m : (*h).peek().project.cues[0].tracks[0].audio()->markers) {
            char seconds[32];
            // %g drops trailing zeros, so the positions read as "0" and "1.5".
            std::snprintf(seconds, sizeof seconds, "%g", m.position.as_secs_f64());
            markers += (markers.empty() ? "" : " ") + std::to_string(marker_number(m.id)) + "@" + seconds;
        }
        EXPECT_EQ(markers, c.markers);
        // A track that is not playing is refused silently; the notice is kept for the case where
        // the ids have run out.
        EXPECT_EQ(notices(*h),
                  c.notice ? std::vector<std::string>{"No free marker id in this cue"} : std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace edits_test
