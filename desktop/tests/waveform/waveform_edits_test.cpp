#include "ui/components/waveform/waveform_edits.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane::ui::components::waveform {
namespace {

using core::Duration;
using engine::EnvelopePoint;

TEST(WaveformEdits, StartAndEndStayTenMillisecondsApart) {
    const Duration minute = Duration::from_secs(60);
    EXPECT_EQ(limited_start(Duration::from_millis(59995), {}, minute), Duration::from_millis(59990));
    EXPECT_EQ(limited_start(Duration::from_secs(30), Duration::from_secs(20), minute), Duration::from_millis(19990));
    EXPECT_EQ(limited_start(Duration::from_secs(5), {}, minute), Duration::from_secs(5));
    EXPECT_EQ(limited_start(Duration::from_secs(500), {}, {}), Duration::from_secs(500)) << "no length: no limit";
    EXPECT_EQ(limited_start(Duration::from_secs(1), Duration::from_millis(4), minute), Duration{}) << "end under 10 ms";

    const Duration ten = Duration::from_secs(10);
    EXPECT_EQ(limited_end(Duration::from_secs(5), ten, minute), Duration::from_millis(10010));
    EXPECT_EQ(limited_end(Duration::from_secs(30), ten, minute), Duration::from_secs(30));
    EXPECT_EQ(limited_end(minute, ten, minute), Duration{}) << "the end of the file";
    EXPECT_EQ(limited_end(Duration::from_secs(90), ten, {}), Duration::from_secs(90)) << "no length: never cleared";
    EXPECT_EQ(limited_end({}, Duration::max_value(), {}), Duration::max_value());
}

// A 10 s file over 1000 px: 100 px a second; a drawing 140 px high (0 dB at 70, 63 px a side).
constexpr double width = 1000;
constexpr float height = 140;
const Duration ten = Duration::from_secs(10);

TEST(WaveformEdits, TrimAndFadeHandles) {
    const TrackTimes times{Duration::from_secs(2), Duration::from_secs(8), Duration::from_secs(1),
                           Duration::from_secs(1)};
    struct Case {
        const char* what;
        TrimHandle handle;
        double x;
        Duration value;
    };
    const Case cases[] = {
        {"start within 4 px of the left edge", TrimHandle::start, 4, {}},
        {"start", TrimHandle::start, 150, Duration::from_millis(1500)},
        {"start held 10 ms before the end", TrimHandle::start, 900, Duration::from_millis(7990)},
        {"end within 4 px of the right edge", TrimHandle::end, 996, {}},
        {"end", TrimHandle::end, 650, Duration::from_millis(6500)},
        {"end held 10 ms after the start", TrimHandle::end, 100, Duration::from_millis(2010)},
        {"fade-in within 4 px of the start", TrimHandle::fade_in, 204, {}},
        {"fade-in", TrimHandle::fade_in, 450, Duration::from_millis(2500)},
        {"fade-in at most the trimmed length", TrimHandle::fade_in, 990, Duration::from_secs(6)},
        {"fade-out within 4 px of the end", TrimHandle::fade_out, 796, {}},
        {"fade-out", TrimHandle::fade_out, 500, Duration::from_secs(3)},
        {"fade-out at most the trimmed length", TrimHandle::fade_out, 10, Duration::from_secs(6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dragged_trim(c.handle, c.x, width, ten, times), c.value);
    }
    // An end that the start's 10 ms push to the file's end clears it.
    const TrackTimes late{Duration::from_millis(9895), {}, {}, {}};
    EXPECT_EQ(dragged_trim(TrimHandle::end, 500, width, Duration::from_millis(9900), late), Duration{});
}

TEST(WaveformEdits, EnvelopePointDragsSnapAndFollowThePoint) {
    const std::vector<EnvelopePoint> points = {{1, 0}, {3, -6}, {5, 6}};
    // Point 1 (-6 dB, y 82.6) pressed at page y 300 and moved 30 px down: -20.3 dB, no snap.
    auto down = moved_envelope_point(points, 1, 300, width, 10, -6, 300, 330, height);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->index, 1u);
    EXPECT_FLOAT_EQ(down->db, (112.6f - 70) * -30 / 63);
    EXPECT_EQ(level_label(down->db), "-20.3 dB");
    // Moved 10 px up to y 72.6: within 4 px of the middle line, which wins over the neighbour.
    auto middle = moved_envelope_point(points, 1, 300, width, 10, -6, 300, 290, height);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->db, 0);
    EXPECT_EQ(level_label(middle->db), "+0.0 dB");
    // Moved to 3 px below the next point's level (+6 dB at y 38.5): takes that level.
    auto neighbour = moved_envelope_point(points, 1, 300, width, 10, -6, 300, 300 - (82.6 - 41.5), height);
    ASSERT_TRUE(neighbour);
    EXPECT_FLOAT_EQ(neighbour->db, 6);
    // Dragged past its right neighbour: re-sorted, and the drag follows it to index 2.
    auto past = moved_envelope_point(points, 1, 700, width, 10, -6, 300, 330, height);
    ASSERT_TRUE(past);
    EXPECT_EQ(past->index, 2u);
    EXPECT_EQ(past->points[1], (EnvelopePoint{5, 6}));
    EXPECT_FLOAT_EQ(past->points[2].position, 7);
    // Held to the band: +12 at the top, -30 at the bottom.
    EXPECT_EQ(level_label(moved_envelope_point(points, 1, 300, width, 10, -6, 300, -500, height)->db), "+12.0 dB");
    EXPECT_EQ(level_label(moved_envelope_point(points, 1, 300, width, 10, -6, 300, 900, height)->db), "-30.0 dB");
    EXPECT_FALSE(moved_envelope_point(points, 3, 300, width, 10, -6, 300, 330, height)) << "the index left the list";
}

TEST(WaveformEdits, SegmentsAndAddedPoints) {
    const std::vector<EnvelopePoint> points = {{1, 0}, {3, -6}};
    // The lead-in segment moves only the first point; 21 px down from 0 dB is -10 dB.
    auto lead_in = moved_envelope_segment(points, SegmentPress{std::nullopt, 0, 0, 0, 200}, 221, height);
    ASSERT_TRUE(lead_in);
    EXPECT_FLOAT_EQ(lead_in->points[0].db, -10);
    EXPECT_EQ(lead_in->points[1], points[1]);
    EXPECT_FLOAT_EQ(lead_in->mean_db, -10);
    // Both ends move and the label shows their mean.
    auto both = moved_envelope_segment(points, SegmentPress{0, 1, 0, -6, 200}, 200, height);
    ASSERT_TRUE(both);
    EXPECT_FLOAT_EQ(both->mean_db, -3);
    EXPECT_FALSE(moved_envelope_segment(points, SegmentPress{5, 6, 0, 0, 200}, 220, height));

    // A point added where one already is goes before it; its level snaps to the neighbours'.
    const auto added = with_envelope_point(points, 3, 85, height);
    ASSERT_EQ(added.size(), 3u);
    EXPECT_FLOAT_EQ(added[1].position, 3);
    EXPECT_FLOAT_EQ(added[1].db, -6) << "within 4 px of the next point's level";
    EXPECT_EQ(added[2], points[1]);
    const auto at_end = with_envelope_point(points, 9, 20, height);
    EXPECT_EQ(at_end.back().position, 9);
}

TEST(WaveformEdits, ACtrlPressSeeksWithinTheTrimmedRegion) {
    const TrackTimes times{Duration::from_secs(2), Duration::from_secs(6), {}, {}};
    EXPECT_DOUBLE_EQ(*seek_fraction(400, width, 10, times), 0.5);
    EXPECT_DOUBLE_EQ(*seek_fraction(200, width, 10, times), 0);
    EXPECT_EQ(seek_fraction(100, width, 10, times), std::nullopt);
    EXPECT_EQ(seek_fraction(700, width, 10, times), std::nullopt);
    EXPECT_DOUBLE_EQ(*seek_fraction(600, width, 10, TrackTimes{Duration::from_secs(2), {}, {}, {}}), 0.5);
    EXPECT_EQ(seek_fraction(600, width, 0, TrackTimes{}), std::nullopt) << "an empty region";
}

}  // namespace
}  // namespace tolvane::ui::components::waveform
