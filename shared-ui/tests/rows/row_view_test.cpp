// The pure row helpers: waveform polygon text, shown positions of hidden flags, and the playback
// view over a RowPlayback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "components/cue_list/list_rules.hpp"
#include "components/cue_row/row_view.hpp"

using namespace shared_ui;
using namespace shared_ui::components;

TEST(RowView, WavePolygonPoints) {
    struct Case {
        std::vector<float> peaks;
        std::size_t count;
        const char* points;
    };
    // The outline runs left to right along the top at y = 1 - 0.7 * peak, turns at (count, 1), and
    // comes back right to left at y = 1 + 0.7 * peak. A peak of 0.5 gives 0.650 and 1.350. Every
    // point, the last included, ends in a space.
    const Case cases[] = {
        {{}, 0, ""},
        {{0.5f}, 1, "0,0.650 1,1 0,1.350 "},
        {{0, 1}, 2, "0,1.000 1,0.300 2,1 1,1.700 0,1.000 "},
        // Not clamped.
        {{1.5f}, 1, "0,-0.050 1,1 0,2.050 "},
        {{0.25f, 0.1f, 0.75f}, 3, "0,0.825 1,0.930 2,0.475 3,1 2,1.525 1,1.070 0,1.175 "},
    };
    for (const Case& c : cases) {
        WavePoints got = wave_polygon_points(c.peaks);
        EXPECT_EQ(got.count, c.count) << c.points;
        EXPECT_EQ(got.points, c.points);
    }
}

// Guards against thinning out or cutting short a long waveform; a peak of 0.2 puts the edges at
// 0.860 and 1.140.
TEST(RowView, WavePolygonOfManyPeaksKeepsEveryPair) {
    std::vector<float> peaks(1000, 0.2f);
    WavePoints got = wave_polygon_points(peaks);
    EXPECT_EQ(got.count, 1000u);
    EXPECT_TRUE(got.points.starts_with("0,0.860 1,0.860 ")) << got.points.substr(0, 40);
    // The seam: the last top point, the turning point at x = 1000, then the bottom edge starting
    // back from 999.
    EXPECT_NE(got.points.find(" 999,0.860 1000,1 999,1.140 998,1.140 "), std::string::npos);
    EXPECT_TRUE(got.points.ends_with(" 1,1.140 0,1.140 "));
    // 1000 top points, one turning point and 1000 bottom points, each followed by one space.
    EXPECT_EQ(std::count(got.points.begin(), got.points.end(), ' '), 2001);
}

TEST(RowView, NulSeparatorPositions) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::vector<std::size_t> positions;
    };
    // Positions are plain indexes into the bytes. Neighbouring zeros are reported one by one, and
    // any non-zero value, 0xff included, is skipped.
    const Case cases[] = {
        {{}, {}},
        {{1, 1, 1}, {}},
        {{0}, {0}},
        {{0, 1, 0, 0, 1}, {0, 2, 3}},
        {{1, 0xff, 2, 0}, {3}},
    };
    for (const Case& c : cases) EXPECT_EQ(nul_separator_positions(c.bytes), c.positions);
}

namespace {

// Answers the cue queries from a table of live cues; everything else is neutral.
struct LiveCue {
    core::Duration length, elapsed, remaining;
    FillAnchor fill;
};
// Every override goes through find(), so each query is logged, and an id missing from `live` reads
// as inactive with zero times and a default anchor.
class FakePlayback final : public CueOnlyRowPlayback {
public:
    std::map<std::string, LiveCue> live;
    // Mutable because the queries that append to it are const.
    mutable std::vector<std::string> asked;

    const LiveCue* find(const std::string& id) const {
        asked.push_back(id);
        auto it = live.find(id);
        return it == live.end() ? nullptr : &it->second;
    }
    bool is_active(const std::string& id) const override { return find(id) != nullptr; }
    core::Duration live_length(const std::string& id) const override {
        const LiveCue* c = find(id);
        return c ? c->length : core::Duration{};
    }
    core::Duration elapsed(const std::string& id) const override {
        const LiveCue* c = find(id);
        return c ? c->elapsed : core::Duration{};
    }
    core::Duration remaining(const std::string& id) const override {
        const LiveCue* c = find(id);
        return c ? c->remaining : core::Duration{};
    }
    FillAnchor fill_anchor(const std::string& id) const override {
        const LiveCue* c = find(id);
        return c ? c->fill : FillAnchor{};
    }
};

}  // namespace

TEST(RowView, PlaybackViewTakesLiveTimesOnlyWhileActive) {
    FakePlayback playback;
    // In field order: length 3725.9 s, elapsed 25 s, remaining 3700.9 s, then the anchor. Elapsed
    // and remaining add up to the length, and the anchor's second number is that length in
    // thousandths of a second.
    playback.live["live"] = {{3725, 900'000'000}, {25, 0}, {3700, 900'000'000}, {1'700'000'000'000, 3'725'900}};

    // Counts calls of the callback, to show that the record's own length is worked out only when
    // it is needed.
    int idle_asks = 0;
    auto idle_length = [&] {
        ++idle_asks;
        return core::Duration{59, 999'999'999};
    };
    RowPlaybackView live = playback_view("live", playback, idle_length);
    // 3725.9 s is 1 h, 2 min and 5 s with the fraction dropped from the text, while the length
    // itself keeps its nanoseconds.
    EXPECT_EQ(live, (RowPlaybackView{true, {1'700'000'000'000, 3'725'900}, {25, 0}, {3700, 900'000'000},
                                     {3725, 900'000'000}, "01:02:05", false}));
    EXPECT_EQ(idle_asks, 0) << "a live record's own length is not computed";

    // Not live: zero times, the record's own length, fraction cut from the text.
    RowPlaybackView idle = playback_view("idle", playback, idle_length);
    // One nanosecond short of a minute, so rounding instead of cutting would show 00:01:00.
    EXPECT_EQ(idle, (RowPlaybackView{false, {}, {}, {}, {59, 999'999'999}, "00:00:59", false}));
    EXPECT_EQ(idle_asks, 1);
    // The view must query playback with the id it was given.
    EXPECT_EQ(playback.asked.back(), "idle");

    // Hours are not wrapped at a day.
    RowPlaybackView long_idle = playback_view("idle", playback, [] { return core::Duration{100 * 3600, 0}; });
    EXPECT_EQ(long_idle.length_text, "100:00:00");
}
