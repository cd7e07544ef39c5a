/*
 * Checks the arithmetic behind the waveform drawing without rendering it: times become pixel
 * positions, and boxes, labels and the scrollbar thumb are fitted to the view. The results of
 * drawing_left feed the box and label checks, so its 7 px margin runs through their numbers.
 */
#include "ui/components/waveform/waveform_scene.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace tolvane::ui::components::waveform {
namespace {

core::Duration secs(double s) { return core::Duration::from_secs_f64(s); }

TEST(WaveformScene, EditPointsAndTheirMarks) {
    // A 10 s file over 1000 px: 100 px a second.
    struct Case {
        const char* what;
        TrackTimes times;
        EditPoints points;
        TrimMarks marks;
    };
    // In the trimmed case, start 1 s and end 9 s give 100 and 900; a 2 s fade in ends at 300 and a
    // 1 s fade out begins at 800. In the overlapping case the 10 s fades would reach 1200 and
    // -400, so they stop at the trim edges, 600 and 200.
    const Case cases[] = {
        {"untrimmed: only the handles", {}, {0, 1000, 0, 1000}, {false, false, false, false}},
        {"trimmed with fades", {secs(1), secs(9), secs(2), secs(1)}, {100, 900, 300, 800}, {true, true, true, true}},
        {"overlapping fades, each limited to the trimmed range only",
         {secs(2), secs(6), secs(10), secs(10)},
         {200, 600, 600, 200},
         {true, true, true, true}},
        {"an end past the file is the file's end", {{}, secs(20), {}, {}}, {0, 1000, 0, 1000}, {}},
        {"a start after the end sits on the end", {secs(8), secs(5), {}, {}}, {500, 500, 500, 500}, {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto points = edit_points(c.times, 10, 1000, 140);
        ASSERT_TRUE(points);
        EXPECT_EQ(*points, c.points);
        EXPECT_EQ(trim_marks(*points, 1000), c.marks);
    }
    EXPECT_EQ(edit_points({}, 0, 1000, 140), std::nullopt) << "not analysed";
    EXPECT_EQ(edit_points({}, 10, 1000, 0), std::nullopt) << "not measured";
}

TEST(WaveformScene, LabelsStayInsideTheView) {
    // The scroll is cut to whole pixels, 100.9 to 100, before the 7 px margin is taken off.
    EXPECT_EQ(drawing_left(100.9), 93);
    EXPECT_EQ(drawing_left(0), -7);

    // View 400 px from content x 93 (scroll 100): the drawing spans 93 to 507.
    const std::int32_t left = drawing_left(100);
    // Two lines, the longer 10 characters: 82 px wide, half 41, 36 px high.
    EXPECT_EQ(hover_box(300.7f, 2, 10, left, 400), (HoverBox{300, 259, 300, 82, 36}));
    // Centred on 95 the box would begin at 54, so it moves to 95, 2 px inside the drawing's left
    // edge, and its text centre to 95 + 41 = 136. The pointer's own x stays first.
    EXPECT_EQ(hover_box(95, 2, 10, left, 400), (HoverBox{95, 95, 136, 82, 36})) << "near the left edge";
    EXPECT_EQ(hover_box(505, 2, 10, left, 400), (HoverBox{505, 423, 464, 82, 36})) << "near the right edge";
    // A box wider than the view is centred on the pointer.
    EXPECT_EQ(hover_box(200, 1, 100, left, 20), (HoverBox{200, -156, 200, 712, 18}));
    // Width is 7 px a character plus 12, so no text still gives 12 px, and the height stays that
    // of one line.
    EXPECT_EQ(hover_box(200, 0, 0, left, 400), (HoverBox{200, 194, 200, 12, 18})) << "no line";

    EXPECT_EQ(marker_label_left(200, 61, left, 400), 209);
    // A label normally begins 9 px right of its marker; 489 + 61 would pass the right limit of
    // 505, so it begins at 505 - 61 = 444.
    EXPECT_EQ(marker_label_left(480, 61, left, 400), 444) << "moved left to stay 2 px inside";
    EXPECT_EQ(marker_label_left(200, 1000, left, 400), 95) << "wider than the view";

    // "+3.0 dB": 61 px wide; below the pointer near the top edge, above it elsewhere.
    EXPECT_EQ(drag_box(150.6, 27.9f, 7), (DragBox{120, 35, 61, 150, 48}));
    // From y 28 on there is room above: the box top is 28 - 26 = 2. Just below that limit, y is
    // cut to 27 and the top is 27 + 8 = 35.
    EXPECT_EQ(drag_box(150.6, 28, 7), (DragBox{120, 2, 61, 150, 15}));
}

TEST(WaveformScene, ScrollbarThumbAndRootClass) {
    // At zoom 4 the content is 1600 px wide, so the thumb is 400 / 4 = 100 px wide and scroll 600
    // puts it at 600 / 4 = 150.
    EXPECT_EQ(scrollbar_thumb(400, 4, 600), (Thumb{150, 100}));
    EXPECT_EQ(scrollbar_thumb(400, 1, 0), std::nullopt) << "content not wider than the view";
    EXPECT_EQ(scrollbar_thumb(400, 32, 0), (Thumb{0, 20})) << "the thumb's least width";

    // Each optional class keeps its separating space even when it is empty, hence the three spaces
    // at the end.
    EXPECT_EQ(root_class(false, false, 0), "waveform touch-drag   ");
    EXPECT_EQ(root_class(true, true, 1), "waveform touch-drag playing waveform-dragging wf-mod-ctrl");
    EXPECT_EQ(root_class(false, false, 2), "waveform touch-drag   wf-mod-meta");
    EXPECT_EQ(root_class(false, false, 3), "waveform touch-drag   wf-mod-alt");
    // An unknown modifier number adds no class.
    EXPECT_EQ(root_class(false, false, 9), "waveform touch-drag   ");
}

}  // namespace
}  // namespace tolvane::ui::components::waveform
