// What the Edit Cue window plays, from its cue's row and its track list: the cue by its id (a cue
// moved above it does not turn a click onto another cue), the main window's selection left alone,
// a track previewed alone, and a preview request stopping a cue in which the track plays.
#include <chrono>

#include "reactive/event_data.hpp"

#include "edit_cue_harness.hpp"

namespace {

using namespace edit_cue_test;
using namespace std::chrono_literals;

using PlayCommands = Window;

void make_live(state::AppStore& store, const std::string& cue_id, const Ids& track_ids, bool preview) {
    store.field(&state::GlobalStore::live_playback, state::StoreField::live_playback).update([&](auto& live) {
        engine::playback::LiveCue entry;
        entry.track_preview = preview;
        for (const auto& id : track_ids) {
            entry.tracks[id] = engine::playback::LiveTrack{};
            live.track_cues[id] = cue_id;
        }
        live.live_cues[cue_id] = entry;
    });
}

TEST_F(PlayCommands, TheCuesRowPlaysThenStopsItsCueByIdWhereverItStands) {
    store.selected_index().write(1);
    mount();
    r->click("button");  // the row's play button
    r->render();
    ASSERT_EQ(playback.plays.size(), 1u);
    EXPECT_EQ(playback.plays[0].cue_id, "c1");
    EXPECT_EQ(playback.plays[0].index, 0u);
    EXPECT_FALSE(playback.plays[0].preview_track);
    EXPECT_EQ(playback.plays[0].position, 0.0);
    EXPECT_EQ(store.selected_index().peek(), 1u) << "the main window's selection stays";

    // A cue inserted above it, and it plays now: the same click stops it, found by its id.
    store.cues().update([](std::vector<engine::Cue>& cues) { cues.insert(cues.begin(), cue("c0")); });
    make_live(store, "c1", {"a", "b", "c"}, false);
    store_clock.advance(1s);  // past the repeat guard of the play gate
    r->render();
    r->click("button");
    r->render();
    ASSERT_EQ(playback.stops.size(), 1u);
    EXPECT_EQ(playback.stops[0].cue_id, "c1");
    EXPECT_EQ(playback.stops[0].index, 1u);
    EXPECT_EQ(playback.plays.size(), 1u);
}

TEST_F(PlayCommands, APreviewPlaysTheTrackAloneAndStopsACueInWhichTheTrackPlays) {
    mount();
    const auto preview = [&](const char* row) {
        reactive::MouseData m;
        m.button = 2;
        r->dispatch(row, "contextmenu", m);
        r->render();
        const auto items = r->dom().query_all(".context-menu-item");
        ASSERT_EQ(items.size(), 3u) << r->html();  // Copy, Paste, and the preview's own item
        r->dispatch(items[2]->id, "click");
        r->render();
    };
    preview("#b");
    ASSERT_EQ(playback.plays.size(), 1u);
    EXPECT_EQ(playback.plays[0].cue_id, "c1");
    EXPECT_EQ(playback.plays[0].preview_track, std::optional<std::size_t>(1));

    // The whole cue plays: the track is live in it, so the request stops the cue.
    make_live(store, "c1", {"a", "b", "c"}, false);
    store_clock.advance(1s);
    r->render();
    preview("#c");
    ASSERT_EQ(playback.stops.size(), 1u);
    EXPECT_EQ(playback.stops[0].cue_id, "c1");
    EXPECT_EQ(playback.plays.size(), 1u);
}

TEST_F(PlayCommands, TheCuesRowOffersToPlayTheWholeCueWhileOnlyAPreviewOfItPlays) {
    mount();
    make_live(store, "c1", {"b"}, true);
    store_clock.advance(1s);
    r->render();
    r->click("button");
    r->render();
    ASSERT_EQ(playback.plays.size(), 1u);
    EXPECT_FALSE(playback.plays[0].preview_track) << "the whole cue";
    EXPECT_TRUE(playback.stops.empty());
}

}  // namespace
