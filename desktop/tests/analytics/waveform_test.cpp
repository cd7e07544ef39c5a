#include "engine/analytics/waveform.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tolvane::engine::analytics {
namespace {

std::string path_of(const std::vector<float>& peaks, float level, double content_width, double scroll,
                    std::uint64_t width, float height) {
    const auto points = visible_peak_points(peaks, content_width, scroll, width);
    const auto vertices = peak_vertices(points, height, level);
    return waveform_path_text(vertices);
}

TEST(WaveformPath, GoldenTexts) {
    EXPECT_EQ(path_of({1.0f}, 1, 1, 0, 1, 100), "M 0.5,7.5 L 0.5,7.5 L 0.5,92.5 L 0.5,92.5 Z");
    // 28.75 and 71.25 are exact ties: the even digit.
    EXPECT_EQ(path_of({1.0f, 0.5f, 0.0f}, 1, 3, 0, 3, 100),
              "M 0.5,7.5 Q 0.5,7.5 1.0,18.1 Q 1.5,28.8 2.0,39.1 L 2.5,49.5 L 2.5,50.5 Q 2.5,50.5 2.0,60.9 "
              "Q 1.5,71.2 1.0,81.9 L 0.5,92.5 Z");
    // Nothing to draw: no levels, no width, no visible column, scrolled past the end.
    EXPECT_EQ(path_of({}, 1, 100, 0, 100, 100), "");
    EXPECT_EQ(path_of({1.0f}, 1, 100, 0, 0, 100), "");
    EXPECT_EQ(path_of({1.0f}, 1, 100, 150, 100, 100), "");
}

TEST(WaveformPath, VerticesFollowTheFilesLevel) {
    const std::vector<PeakPoint> points = {{0.5f, 1.0f}, {1.5f, 0.5f}, {2.5f, 0.0f}};
    struct Case {
        float level;
        float height;
        std::vector<PeakVertex> vertices;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1.0f, 100, {{0.5f, 7.5f, 92.5f}, {1.5f, 28.75f, 71.25f}, {2.5f, 49.5f, 50.5f}}},
        {0.01f, 100, {{0.5f, 7.5f, 92.5f}, {1.5f, 28.75f, 71.25f}, {2.5f, 49.5f, 50.5f}}},
        // Half the size for a file half as loud as the floor.
        {0.005f, 100, {{0.5f, 28.75f, 71.25f}, {1.5f, 39.375f, 60.625f}, {2.5f, 49.5f, 50.5f}}},
        // A silent file and a NaN level: a 1 px band round the mid-line.
        {0.0f, 100, {{0.5f, 49.5f, 50.5f}, {1.5f, 49.5f, 50.5f}, {2.5f, 49.5f, 50.5f}}},
        {nan, 100, {{0.5f, 49.5f, 50.5f}, {1.5f, 49.5f, 50.5f}, {2.5f, 49.5f, 50.5f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(peak_vertices(points, c.height, c.level), c.vertices);
    }
}

std::vector<float> ramp(std::size_t n) {
    std::vector<float> peaks(n);
    for (std::size_t i = 0; i < n; ++i) peaks[i] = static_cast<float>(i) / static_cast<float>(n);
    return peaks;
}

TEST(WaveformPoints, OnePointPerLevelOrPerColumn) {
    // Fewer levels than columns: a point per level, in the middle of its span.
    const auto sparse = visible_peak_points(ramp(100), 400, 0, 400);
    ASSERT_EQ(sparse.size(), 100u);
    for (std::size_t i = 0; i < sparse.size(); ++i) EXPECT_EQ(sparse[i].x, static_cast<float>(4 * i + 2)) << i;

    // 2.5 levels a column: column 0 takes levels 0 and 1, column 1 levels 2 to 4, column 2 5 and 6.
    const auto dense = visible_peak_points(ramp(1000), 400, 0, 400);
    ASSERT_EQ(dense.size(), 400u);
    EXPECT_EQ(dense[0], (PeakPoint{0.5f, 1 / 1000.0f}));
    EXPECT_EQ(dense[1], (PeakPoint{1.5f, 4 / 1000.0f}));
    EXPECT_EQ(dense[2], (PeakPoint{2.5f, 6 / 1000.0f}));

    // Scrolled to 100.3 with 200 px in view: columns 100 to 300.
    const auto scrolled = visible_peak_points(ramp(2000), 1000, 100.3, 200);
    ASSERT_EQ(scrolled.size(), 201u);
    EXPECT_EQ(scrolled.front().x, 100.5f);
    EXPECT_EQ(scrolled.back().x, 300.5f);

    // A content 400.7 px wide, seen to its end, ends with column 399.
    const auto fractional = visible_peak_points(ramp(4007), 400.7, 200.7, 200);
    ASSERT_FALSE(fractional.empty());
    EXPECT_EQ(fractional.back().x, 399.5f);

    // Scrolled into a sparse file: one level beyond each end of the view.
    const auto window = visible_peak_points(ramp(100), 400, 40, 40);
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(window.front().x, 38.0f);
    EXPECT_EQ(window.back().x, 82.0f);
}

TEST(WaveformPoints, AColumnTakesItsLargestLevelSkippingNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> levels;
        float value;
    };
    const Case cases[] = {
        {{nan, 0.3f, nan}, 0.3f},
        {{0.3f, nan, 0.2f}, 0.3f},
        {{nan, nan, nan}, 0.0f},
        {{-1.0f, -0.5f, -2.0f}, 0.0f},
        {{0.1f, 0.9f, 0.4f}, 0.9f},
        // Longer than the eight running maxima, the largest in the middle and at the end.
        {{nan, 0.1f, 0.2f, nan, 0.3f, 0.1f, 0.1f, 0.1f, 0.1f, nan, 0.1f, 0.1f, 0.1f, 0.7f, 0.1f, 0.1f, nan, 0.2f, 0.1f},
         0.7f},
        {{0.1f, 0.2f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, nan, 0.8f}, 0.8f},
    };
    for (const auto& c : cases) {
        const auto points = visible_peak_points(c.levels, 1, 0, 1);
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0].value, c.value);
    }
}

// Each number of the text is what std::to_chars writes with one fixed decimal.
TEST(WaveformPath, NumbersAreRoundedToTheNearestTenthTiesToEven) {
    std::vector<float> values = {0.0f, -0.0f, 0.05f, 0.25f, 0.75f, 1.25f, 2.25f, -0.25f, -0.04f, 28.75f, 71.25f,
                                 99.95f, 1e6f + 0.25f, 123456.789f, 1e12f, 3e20f};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(-5000, 5000);
    for (int i = 0; i < 20000; ++i) values.push_back(any(random));
    for (float v : values) {
        char buffer[64];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 1).ptr;
        const std::string expected(buffer, end);
        const std::string text = waveform_path_text(std::vector<PeakVertex>{{v, 0, 0}});
        ASSERT_EQ(text.substr(2, text.find(',') - 2), expected) << v;
    }
}

}  // namespace
}  // namespace tolvane::engine::analytics
