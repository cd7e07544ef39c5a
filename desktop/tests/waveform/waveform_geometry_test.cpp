#include "ui/components/waveform/waveform_geometry.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace tolvane::ui::components::waveform {
namespace {

TEST(WaveformGeometry, TheDrawingAreaIsTheContentLessItsMargins) {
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
        ScrollStore stored;
    };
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
        EXPECT_EQ(view_scroll(c.scroll, c.width, c.zoom, c.last_zoom), c.drawn);
        EXPECT_EQ(keep_scroll_in_range(c.scroll, c.width, c.zoom, c.last_zoom), c.stored);
    }
    EXPECT_EQ(content_width(0, 4), 1);
    EXPECT_EQ(content_width(400, 2.5), 1000);
    EXPECT_EQ(largest_scroll(0, 32), 0);
}

TEST(WaveformGeometry, TimeAndPositionMapOntoEachOther) {
    const core::Duration length = core::Duration::from_secs(10);
    EXPECT_EQ(time_to_x(core::Duration::from_millis(2500), length, 800), 200.0f);
    EXPECT_EQ(time_to_x(length, length, 800), 800.0f);
    EXPECT_EQ(time_to_x(core::Duration::from_secs(1), core::Duration{}, 800), 0.0f) << "not analysed";

    // View 400 px from page x 107 at zoom 2, scrolled by 200: content 800 px for 10 s.
    EXPECT_EQ(page_x_to_time(107, 107, 200, 800, length), core::Duration::from_millis(2500));
    EXPECT_EQ(page_x_to_time(307, 107, 200, 800, length), core::Duration::from_secs(5));
    EXPECT_EQ(page_x_to_time(0, 107, 0, 800, length), core::Duration{}) << "left of the content";
    EXPECT_EQ(page_x_to_time(5000, 107, 200, 800, length), length) << "right of the content";
    EXPECT_EQ(page_x_to_time(300, 107, 0, 800, core::Duration{}), core::Duration{});
}

TEST(WaveformGeometry, ThePlayedPart) {
    EXPECT_EQ(played_part(Segment{0.25f, 0.75f}, TrimmedRange{10, 20}, 800), (PlayedPart{200, 400}));
    EXPECT_EQ(played_part(Segment{0.75f, 0.25f}, std::nullopt, 800), (PlayedPart{600, 0})) << "an end before its start";
    EXPECT_EQ(played_part(std::nullopt, TrimmedRange{100, 700}, 800), (PlayedPart{100, 600}));
    EXPECT_EQ(played_part(std::nullopt, std::nullopt, 800), (PlayedPart{0, 800}));
}

}  // namespace
}  // namespace tolvane::ui::components::waveform
