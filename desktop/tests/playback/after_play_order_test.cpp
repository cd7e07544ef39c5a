// The order a shuffle-after-play cue takes when it stops.
#include <gtest/gtest.h>

#include "engine/playback/after_play_order.hpp"

namespace playback_test {
namespace {

namespace playback = tolvane::engine::playback;
namespace engine = tolvane::engine;

// The kind is set to AudioTrack because the sync test reaches syncclick through audio().
engine::Track track(const std::string& id) {
    engine::Track t;
    t.id = id;
    t.kind = engine::AudioTrack{};
    return t;
}

std::vector<std::string> ids(const std::vector<engine::Track>& tracks) {
    std::vector<std::string> out;
    for (const auto& t : tracks) out.push_back(t.id);
    return out;
}

// Only a Timer row below passes `started`; the Sounding rows leave it false and are judged by
// `at_ms` against the clock handed to after_play_order.
playback::LiveTrack row(playback::LiveTrackKind kind, std::int64_t at_ms, bool started = false) {
    playback::LiveTrack r;
    r.kind = kind;
    r.started_at_ms = at_ms;
    r.started = started;
    return r;
}

TEST(AfterPlayOrder, StartedTracksMoveBehindInTheirOrder) {
    engine::Cue cue;
    cue.shuffleafterplay = true;
    cue.tracks = {track("A"), track("B"), track("C"), track("D")};
    using K = playback::LiveTrackKind;
    playback::LiveCue entry;
    // At clock 1000, A (100) has started and B (5000) has not. C moves behind despite its 9000,
    // because its flag is set. D keeps its place among the unstarted although its time is 0, since
    // a skipped track never sounded. That gives B D, then A C.
    entry.tracks = {{"A", row(K::Sounding, 100)},          {"B", row(K::Sounding, 5000)},
                    {"C", row(K::Timer, 9000, true)},      {"D", row(K::SkippedNoFile, 0)}};
    const auto order = playback::after_play_order(cue, entry, 1000);
    // Stops the test here, as the next line dereferences the result.
    ASSERT_TRUE(order);
    EXPECT_EQ(ids(*order), (std::vector<std::string>{"B", "D", "A", "C"}));

    // A clock before 1970 counts as 0: A has not started, only C (which the cue manager saw begin).
    EXPECT_EQ(ids(*playback::after_play_order(cue, entry, -5)), (std::vector<std::string>{"A", "B", "D", "C"}));
    entry.track_preview = true;
    EXPECT_FALSE(playback::after_play_order(cue, entry, 1000));
    // Cleared again so that the last check is refused by the cue's own flag alone.
    entry.track_preview = false;
    cue.shuffleafterplay = false;
    EXPECT_FALSE(playback::after_play_order(cue, entry, 1000));
}

TEST(AfterPlayOrder, AnAudioTrackLosesItsSyncToAClickThatMovedBehindIt) {
    engine::Cue cue;
    cue.shuffleafterplay = true;
    engine::Track click;
    click.id = "click";
    click.kind = engine::ClickTrack{};
    auto synced = track("song");
    synced.audio()->syncclick = "click";
    cue.tracks = {click, synced};
    playback::LiveCue entry;
    // At clock 1000 the click (0) has started and the song (9000) has not, so the click lands
    // behind the song that names it.
    entry.tracks = {{"click", row(playback::LiveTrackKind::Sounding, 0)}, {"song", row(playback::LiveTrackKind::Sounding, 9000)}};
    const auto order = playback::after_play_order(cue, entry, 1000);
    ASSERT_TRUE(order);
    EXPECT_EQ(ids(*order), (std::vector<std::string>{"song", "click"}));
    EXPECT_TRUE((*order)[0].audio()->syncclick.empty());
}

}  // namespace
}  // namespace playback_test
