/*
 * Checks the calculations that turn a stored envelope and a marker list into screen coordinates,
 * with no editor or renderer. Stored points first become screen points, which then feed both the
 * drawn polyline and the segments that can be grabbed, so the tests pass one result on to the
 * next. Drawn positions may leave the level band, while the levels kept for segments are limited
 * to it. A file length of zero gives empty lists.
 */
#include "ui/components/waveform/waveform_envelope.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane::ui::components::waveform {
namespace {

using engine::EnvelopePoint;

// A 10 s file over 400 px, 140 px high: mid 70, 63 px from 0 dB to either end of the scale.
constexpr float length = 10;
constexpr float width = 400;
constexpr float height = 140;

// The scale has two slopes that meet at the middle line: 63 px for 12 dB above it and 63 px for 30
// dB below. So +18 dB is 94.5 px up, at -24.5. Only the way back from y to level is limited.
TEST(WaveformEnvelope, TheLevelScale) {
    EXPECT_FLOAT_EQ(envelope_y(0, height), 70);
    EXPECT_FLOAT_EQ(envelope_y(12, height), 7);
    EXPECT_FLOAT_EQ(envelope_y(-30, height), 133);
    EXPECT_FLOAT_EQ(envelope_y(18, height), -24.5f) << "above the scale, drawn outside the band";
    EXPECT_FLOAT_EQ(envelope_level_at_y(7, height), 12);
    EXPECT_FLOAT_EQ(envelope_level_at_y(133, height), -30);
    EXPECT_FLOAT_EQ(envelope_level_at_y(-24.5f, height), 12) << "limited to the scale";
    EXPECT_FLOAT_EQ(envelope_level_at_y(154, height), -30);
    // A drawing 14 px high or less has no band: the top or the bottom of the scale.
    EXPECT_FLOAT_EQ(envelope_level_at_y(7, 14), 12);
    // The middle of a 14 px drawing is y 7, and anything below it gives the bottom of the scale.
    EXPECT_FLOAT_EQ(envelope_level_at_y(7.5f, 14), -30);
}

TEST(WaveformEnvelope, OnePointIsALevelLineWithALeadInAndALeadOut) {
    const std::vector<EnvelopePoint> stored = {{2, -6}};
    const auto points = envelope_screen_points(stored, length, width, height);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_FLOAT_EQ(points[0].x, 80);
    EXPECT_FLOAT_EQ(points[0].y, 82.6f);
    // The line runs level into the 7 px margins on both sides, from -7 to 400 + 7 = 407.
    EXPECT_EQ(envelope_polyline(points, width), "-7,82.6 407,82.6");
    const auto segments = envelope_segments(points, width, height);
    ASSERT_EQ(segments.size(), 2u);
    // An open end has no point index and its level is given as 0, though the line there is drawn
    // at the point's own height.
    EXPECT_EQ(segments[0].a, std::nullopt);
    EXPECT_EQ(segments[0].b, 0u);
    EXPECT_EQ(segments[0].x1, -7);
    EXPECT_EQ(segments[0].x2, 80);
    EXPECT_EQ(segments[0].level_a, 0);
    EXPECT_FLOAT_EQ(segments[0].level_b, -6);
    EXPECT_EQ(segments[1].a, 0u);
    EXPECT_EQ(segments[1].b, std::nullopt);
    EXPECT_EQ(segments[1].x2, 407);
    EXPECT_FLOAT_EQ(segments[1].level_a, -6);
    EXPECT_EQ(segments[1].level_b, 0);
}

TEST(WaveformEnvelope, PointsThroughTheLineAndTheirSegments) {
    // Beyond the file and before it: at the content's edges; +18 and −40 dB drawn outside the band,
    // their segments' levels limited to the scale.
    const std::vector<EnvelopePoint> stored = {{-1, 0}, {5, 18}, {20, -40}};
    const auto points = envelope_screen_points(stored, length, width, height);
    // Times are held to the file, so -1 s is drawn at 0 and 20 s at 400. Levels are not: -40 dB
    // lies at 70 + 84 = 154.
    EXPECT_EQ(points, (std::vector<ScreenPoint>{{0, 70}, {200, -24.5f}, {400, 154}}));
    EXPECT_EQ(envelope_polyline(points, width), "-7,70 0,70 200,-24.5 400,154 407,154");
    const auto segments = envelope_segments(points, width, height);
    // Three points give four segments: two between neighbours, plus the lead-in and the lead-out.
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[1], (EnvelopeSegment{0, 1, 0, 70, 200, -24.5f, 0, 12}));
    EXPECT_EQ(segments[2], (EnvelopeSegment{1, 2, 200, -24.5f, 400, 154, 12, -30}));
    EXPECT_EQ(segments[3], (EnvelopeSegment{2, std::nullopt, 400, 154, 407, 154, -30, 0}));

    EXPECT_EQ(envelope_polyline({}, width), "");
    EXPECT_TRUE(envelope_segments({}, width, height).empty());
    EXPECT_TRUE(envelope_screen_points(stored, 0, width, height).empty()) << "not analysed";
}

TEST(WaveformEnvelope, MarkersInListOrderByTheirUnsignedIds) {
    const std::vector<engine::TrackMarker> markers = {
        {7, core::Duration::from_millis(2500)}, {3, core::Duration::from_secs(1)}, {-1, core::Duration::from_secs(15)}};
    // Each entry keeps its index in the stored list, which is not sorted by time. The id -1 reads
    // as 4294967295, and unlike an envelope point the marker at 15 s is not held to the content
    // but lies at 600.
    EXPECT_EQ(marker_display_list(markers, length, width),
              (std::vector<MarkerEntry>{{0, 7, 100}, {1, 3, 40}, {2, 4294967295u, 600}}));
    EXPECT_TRUE(marker_display_list(markers, 0, width).empty()) << "not analysed";
}

}  // namespace
}  // namespace tolvane::ui::components::waveform
