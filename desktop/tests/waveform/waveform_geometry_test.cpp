/*
 * Checks the arithmetic behind the view without rendering: measured area, zoom and scroll, time
 * against position, the played part, the wheel and the scrollbar. The functions share one model,
 * in which the content is the view width times the zoom and the scroll runs from 0 to the content
 * width less the view. Functions that may change stored state return optional values, and an empty
 * one means that nothing is to be written.
 */
#include "ui/components/waveform/waveform_geometry.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace tolvane::ui::components::waveform {
namespace {

TEST(WaveformGeometry, TheDrawingAreaIsTheContentLessItsMargins) {
    // The 7 px margins on both sides take 14 px off the width and move the left edge from 30 to
    // 37. The width is at least 1 and fractions are dropped, so 214.9 gives 200.
    EXPECT_EQ(measured_view(30, 40, 214, 140), (MeasuredView{200, 140, 37, 40}));
    EXPECT_EQ(measured_view(0, 0, 10, 140), (MeasuredView{1, 140, 7, 0}));
    EXPECT_EQ(measured_view(0, 0, 214.9, 140), (MeasuredView{200, 140, 7, 0}));
    // Hidden or collapsed: nothing to store.
    EXPECT_EQ(measured_view(0, 0, 0, 140), std::nullopt);
    EXPECT_EQ(measured_view(0, 0, 214, 0), std::nullopt);
    EXPECT_EQ(measured_view(0, 0, -5, 140), std::nullopt);
}

TEST(WaveformGeometry, ZoomRecentresAndTheScrollStaysInRange) {
    struct Case {
        const char* what;
        double scroll;
        std::uint64_t width;
        double zoom;
        double last_zoom;
        double drawn;
        // The scroll and the last zoom to store, each empty when it needs no write.
        ScrollStore stored;
    };
    // Re-centring scales the middle of the view. From zoom 1 to 2 the centre at 200 becomes 400,
    // less half the view: 200. From 2 to 1 the centre at 600 becomes 300, which leaves 100, but
    // the largest offset at zoom 1 is 0. At zoom 2.5 a 200 px view has 500 - 200 = 300 as its
    // largest offset.
    const Case cases[] = {
        {"zoom 1 to 2 keeps the centre", 0, 400, 2, 1, 200, {200, 2}},
        {"zoom 2 to 1 pulls back to the largest offset", 400, 400, 1, 2, 0, {0, 1}},
        {"a change under 1e-10 is no change", 100, 400, 2 + 1e-11, 2, 100, {}},
        {"past the largest offset: drawn as it is, then stored back", 500, 200, 2.5, 2.5, 500, {300, std::nullopt}},
        {"no width: nothing stored", 500, 0, 1, 1, 500, {}},
        {"in range: nothing stored", 150, 200, 2, 2, 150, {}},
        {"another track: zoom reset to 1 from 4", 0, 400, 1, 4, 0, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same inputs go to both functions: one gives the offset to draw now, the other what
        // to store afterwards.
        EXPECT_EQ(view_scroll(c.scroll, c.width, c.zoom, c.last_zoom), c.drawn);
        EXPECT_EQ(keep_scroll_in_range(c.scroll, c.width, c.zoom, c.last_zoom), c.stored);
    }
    // Content is at least 1 px wide, even before the view has a width.
    EXPECT_EQ(content_width(0, 4), 1);
    EXPECT_EQ(content_width(400, 2.5), 1000);
    EXPECT_EQ(largest_scroll(0, 32), 0);
}

TEST(WaveformGeometry, TimeAndPositionMapOntoEachOther) {
    const core::Duration length = core::Duration::from_secs(10);
    // 2.5 s of 10 s is a quarter of the 800 px.
    EXPECT_EQ(time_to_x(core::Duration::from_millis(2500), 10, 800), 200.0f);
    EXPECT_EQ(time_to_x(length, 10, 800), 800.0f);
    EXPECT_EQ(time_to_x(core::Duration::from_secs(1), 0, 800), 0.0f) << "not analysed";

    // View 400 px from page x 107 at zoom 2, scrolled by 200: content 800 px for 10 s.
    EXPECT_EQ(page_x_to_time(107, 107, 200, 800, length), core::Duration::from_millis(2500));
    // The page x becomes a content x by taking off the view's left edge and adding the scroll: 307
    // - 107 + 200 = 400, half of 800 px and so 5 s.
    EXPECT_EQ(page_x_to_time(307, 107, 200, 800, length), core::Duration::from_secs(5));
    EXPECT_EQ(page_x_to_time(0, 107, 0, 800, length), core::Duration{}) << "left of the content";
    EXPECT_EQ(page_x_to_time(5000, 107, 200, 800, length), length) << "right of the content";
    EXPECT_EQ(page_x_to_time(300, 107, 0, 800, core::Duration{}), core::Duration{});
}

TEST(WaveformGeometry, ThePlayedPart) {
    // A segment, in fractions of the file, wins over the trimmed range, which is in pixels: 0.25 x
    // 800 = 200 and 0.5 x 800 = 400 wide. With neither, the whole content counts as played.
    EXPECT_EQ(played_part(Segment{0.25f, 0.75f}, TrimmedRange{10, 20}, 800), (PlayedPart{200, 400}));
    EXPECT_EQ(played_part(Segment{0.75f, 0.25f}, std::nullopt, 800), (PlayedPart{600, 0})) << "an end before its start";
    EXPECT_EQ(played_part(std::nullopt, TrimmedRange{100, 700}, 800), (PlayedPart{100, 600}));
    EXPECT_EQ(played_part(std::nullopt, std::nullopt, 800), (PlayedPart{0, 800}));
}

}  // namespace
}  // namespace tolvane::ui::components::waveform

namespace tolvane::ui::components::waveform {
namespace {

TEST(WaveformGeometry, TheWheelZoomsAboutThePointerOrScrolls) {
    // View 400 px from page x 50, the pointer 100 px into it, at zoom 2 scrolled by 300.
    const ViewWrite in = wheel_turn(0, -100, true, 150, 50, 400, 2, 300);
    // A zoom step also writes the last zoom. With both equal, the next render sees no zoom change
    // and does not re-centre the scroll chosen here.
    ASSERT_TRUE(in.zoom && in.last_zoom && in.scroll);
    EXPECT_DOUBLE_EQ(*in.zoom, 3.2974425414002564);
    EXPECT_DOUBLE_EQ(*in.last_zoom, 3.2974425414002564);
    EXPECT_DOUBLE_EQ(*in.scroll, 559.4885082800513);
    const ViewWrite out = wheel_turn(0, 100, true, 150, 50, 400, 2, 300);
    ASSERT_TRUE(out.zoom && out.scroll);
    EXPECT_DOUBLE_EQ(*out.zoom, 1.2130613194252668);
    // Keeping the pointer's place would need about 142.6, but content of about 485.2 px in a 400
    // px view scrolls by 85.2 at most.
    EXPECT_DOUBLE_EQ(*out.scroll, 85.22452777010676) << "limited to the largest offset";
    // At the ends of the range a further turn outwards writes nothing.
    EXPECT_EQ(wheel_turn(0, -100, true, 150, 50, 400, 32, 300), ViewWrite{});
    EXPECT_EQ(wheel_turn(0, 100, true, 150, 50, 400, 1, 0), ViewWrite{});
    // The pointer left of the drawing area anchors at its left edge.
    const ViewWrite left = wheel_turn(0, -100, true, 0, 50, 400, 2, 300);
    ASSERT_TRUE(left.scroll);
    // With the pointer's offset held at 0, the scroll is simply multiplied by the zoom factor,
    // e^0.5.
    EXPECT_DOUBLE_EQ(*left.scroll, 300 * 1.6487212707001282);

    // Without the modifier both axes scroll, within range, and every event writes.
    EXPECT_EQ(wheel_turn(0, wheel_pixels(3, WheelUnit::lines, 400), false, 0, 0, 400, 2, 100),
              (ViewWrite{std::nullopt, std::nullopt, 160}));
    EXPECT_EQ(wheel_turn(30, 0, false, 0, 0, 400, 2, 100), (ViewWrite{std::nullopt, std::nullopt, 130}));
    EXPECT_EQ(wheel_turn(0, 5000, false, 0, 0, 400, 2, 100), (ViewWrite{std::nullopt, std::nullopt, 400}));
    EXPECT_EQ(wheel_turn(0, -50, false, 0, 0, 400, 1, 0), (ViewWrite{std::nullopt, std::nullopt, 0}));
    // A page is one view width and a line is 20 px, whereas pixels pass unchanged.
    EXPECT_EQ(wheel_pixels(1, WheelUnit::pages, 400), 400);
    EXPECT_EQ(wheel_pixels(7, WheelUnit::pixels, 400), 7);
}

TEST(WaveformGeometry, AScrollbarTrackPressCentresTheThumbThere) {
    // Zoom 4 on 400 px: content 1600, thumb 100, travel 300, largest offset 1200.
    EXPECT_EQ(scrollbar_track_scroll(200, 400, 4), 600);
    // Centred on 10, the thumb's left edge would be at -40, so it is held at 0; at 390 it would be
    // 340 and is held at 300.
    EXPECT_EQ(scrollbar_track_scroll(10, 400, 4), 0);
    EXPECT_EQ(scrollbar_track_scroll(390, 400, 4), 1200);
    EXPECT_EQ(scrollbar_track_scroll(200, 400, 1), std::nullopt) << "not scrollable";
    // Zoom 25: the thumb keeps 20 px, so the travel is 380.
    EXPECT_DOUBLE_EQ(*scrollbar_track_scroll(200, 400, 25), (200.0 - 10) / 380 * 9600);
}

}  // namespace
}  // namespace tolvane::ui::components::waveform
