// Shuffling, moving selected rows and tag conditions.
#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "builders.hpp"
#include "engine/track_edit.hpp"

namespace tolvane::engine {
namespace {

using namespace test;

std::string order_of(const std::vector<Track>& tracks) {
    std::string ids;
    for (const Track& t : tracks) ids += t.id;
    return ids;
}

std::vector<Track> tracks_named(const std::string& ids) {
    std::vector<Track> tracks;
    for (const char c : ids) tracks.push_back(audio(std::string(1, c), 1));
    return tracks;
}

// Draws scripted indices and checks every request stays in its range.
struct ScriptedRandom {
    std::deque<std::uint64_t> answers;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    std::uint64_t operator()(std::uint64_t lo, std::uint64_t hi) {
        ranges.emplace_back(lo, hi);
        const std::uint64_t v = answers.empty() ? lo : answers.front();
        if (!answers.empty()) answers.pop_front();
        return v;
    }
};

TEST(Shuffle, SmallCues) {
    std::vector<Track> none;
    shuffle_cue_tracks(none);
    EXPECT_TRUE(none.empty());
    auto one = tracks_named("A");
    shuffle_cue_tracks(one);
    EXPECT_EQ(order_of(one), "A");
    for (int i = 0; i < 20; ++i) {
        auto two = tracks_named("AB");
        shuffle_cue_tracks(two);
        EXPECT_EQ(order_of(two), "BA");
    }
}

TEST(Shuffle, FirstFromTheSecondHalfThenFisherYates) {
    auto tracks = tracks_named("ABCDE");
    ScriptedRandom random{{4, 0, 1, 3}, {}};
    shuffle_cue_tracks(tracks, std::ref(random));
    // Swap 0 and 4: E B C D A; then over B C D A: k=1 j=0 -> C B D A; k=2 j=1 -> C D B A;
    // k=3 j=3 -> unchanged.
    EXPECT_EQ(order_of(tracks), "ECDBA");
    EXPECT_EQ(random.ranges, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{2, 4}, {0, 1}, {0, 2}, {0, 3}}));

    // With the real source: A is never first and the first is always C or D.
    std::set<std::string> firsts;
    for (int i = 0; i < 200; ++i) {
        auto four = tracks_named("ABCD");
        shuffle_cue_tracks(four);
        firsts.insert(four[0].id);
        std::string sorted = order_of(four);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, "ABCD");
    }
    EXPECT_EQ(firsts, (std::set<std::string>{"C", "D"}));
}

TEST(Shuffle, DropsSyncReferencesThatNowPointForward) {
    Track synced = audio("a", 10);
    synced.audio()->syncclick = "k";
    synced.audio()->syncmarker = 2;
    std::vector<Track> tracks{click("k", 120, 4), synced};
    shuffle_cue_tracks(tracks);
    ASSERT_EQ(tracks[0].id, "a");
    EXPECT_EQ(tracks[0].audio()->syncclick, "");
    EXPECT_EQ(tracks[0].audio()->syncmarker, 2);
}

TEST(SelectionMove, DownAndUp) {
    const std::vector<std::uint64_t> selection{1, 2};
    // Down from 1 to 4: new order 0 3 4 1 2 5.
    const std::pair<std::uint64_t, std::uint64_t> down[] = {{0, 0}, {1, 3}, {2, 4}, {3, 1}, {4, 2}, {5, 5}};
    for (const auto& [row, index] : down) EXPECT_EQ(selection_move_index(6, selection, 1, 4, row), (SelectionMove{3, index})) << row;
    // Up from 2 to 0: new order 1 2 0 3 4 5.
    const std::pair<std::uint64_t, std::uint64_t> up[] = {{0, 2}, {1, 0}, {2, 1}, {3, 3}, {5, 5}};
    for (const auto& [row, index] : up) EXPECT_EQ(selection_move_index(6, selection, 2, 0, row), (SelectionMove{0, index})) << row;
    // The block keeps the order of the selection list.
    const std::vector<std::uint64_t> reversed{4, 0};
    EXPECT_EQ(selection_move_index(6, reversed, 4, 2, 4), (SelectionMove{1, 1}));
    EXPECT_EQ(selection_move_index(6, reversed, 4, 2, 0), (SelectionMove{1, 2}));
}

TEST(TrackTags, EveryConditionMustHold) {
    const std::vector<Tag> tags{{"a", "A", true}, {"b", "B", false}};
    Track track = audio("t", 1);
    EXPECT_TRUE(track_tags_allow(track, tags));
    track.tags = {{"a", true}, {"b", false}};
    EXPECT_TRUE(track_tags_allow(track, tags));
    EXPECT_FALSE(track_tags_allow(track, std::vector<Tag>{{"a", "A", false}, {"b", "B", false}}));
    EXPECT_FALSE(track_tags_allow(track, std::vector<Tag>{{"a", "A", true}, {"b", "B", true}}));
    track.tags.push_back({"deleted", false});
    EXPECT_FALSE(track_tags_allow(track, tags));  // a missing tag never holds
    // The first tag of a repeated id decides.
    EXPECT_TRUE(track_tag_condition(std::vector<Tag>{{"a", "", true}, {"a", "", false}}, "a", true));
}

TEST(FadeCurves, GainsAtKnownPositions) {
    struct Case {
        FadeCurve curve;
        double x, gain;
    };
    const Case cases[] = {
        {FadeCurve::EqualPower, 0.25, 0.5},   {FadeCurve::EqualPower, 1.0, 1.0},
        {FadeCurve::Linear, 0.3, 0.3},        {FadeCurve::Exponential, 0.0, 0.0},
        {FadeCurve::Exponential, 1.0, 1.0},   {FadeCurve::Exponential, 0.5, (std::sqrt(0.001) - 0.001) / 0.999},
        {FadeCurve::SCurve, 0.5, 0.5},        {FadeCurve::SCurve, 0.25, 0.15625},
        {FadeCurve::Linear, -1.0, 0.0},       {FadeCurve::SCurve, 2.0, 1.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(fade_curve_gain(c.curve, c.x), c.gain, 1e-12) << int(c.curve) << " " << c.x;
}

}  // namespace
}  // namespace tolvane::engine
