/*
 * Checks the centring arithmetic on its own and then the moves it leads to on a window. The
 * placement functions run against a scripted window whose rectangles the test sets by hand; it
 * records the moves and keeps the framing callbacks without running them. A test plays the first
 * show by changing the outer rectangle and then calling the kept callback.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "ui/windows/main/placement.hpp"

namespace main_window = tolvane::ui::windows::main;
using main_window::ScreenPoint;
using main_window::ScreenRect;

namespace {

TEST(Placement, CentringTable) {
    struct Case {
        const char* name;
        std::optional<ScreenRect> monitor;
        std::int32_t width, height;  // the window's outer size
        std::optional<ScreenPoint> expected;
    };
    constexpr auto big = std::numeric_limits<std::int32_t>::max();
    // Rectangles are x, y, width, height. The result is the monitor's origin plus half the
    // difference in size: 1920 + (2560 - 1240) / 2 = 2580 and 0 + (1440 - 800) / 2 = 320. Integer
    // division drops the fraction toward zero, so (1240 - 1341) / 2 gives -50, not -51.
    const Case cases[] = {
        {"centred", ScreenRect{0, 0, 1920, 1080}, 1240, 800, ScreenPoint{340, 140}},
        {"wider than the monitor", ScreenRect{0, 0, 1920, 1080}, 2120, 800, ScreenPoint{-100, 140}},
        {"odd difference rounds toward zero", ScreenRect{0, 0, 1341, 901}, 1240, 800, ScreenPoint{50, 50}},
        {"odd negative difference rounds toward zero", ScreenRect{0, 0, 1240, 800}, 1341, 901, ScreenPoint{-50, -50}},
        {"primary monitor right of a secondary one", ScreenRect{1920, 0, 2560, 1440}, 1240, 800, ScreenPoint{2580, 320}},
        {"primary monitor below its origin", ScreenRect{-1280, 200, 1280, 1024}, 1240, 800, ScreenPoint{-1260, 312}},
        {"huge sizes do not overflow", ScreenRect{0, 0, big, big}, 1, 1, ScreenPoint{big / 2, big / 2}},
        // Centring on nothing would put the window half off the screen: it stays where it is.
        {"unknown monitor", std::nullopt, 1240, 800, std::nullopt},
        {"monitor without area", ScreenRect{0, 0, 0, 0}, 1240, 800, std::nullopt},
        {"monitor without height", ScreenRect{0, 0, 1920, 0}, 1240, 800, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(main_window::centred_position(c.monitor, c.width, c.height), c.expected);
    }
}

class ScriptedWindow final : public main_window::PlacementWindow {
public:
    std::optional<ScreenRect> primary_monitor() override { return monitor; }
    std::optional<ScreenRect> outer_rect() override { return outer; }
    // Does not update outer, so a test has to set the new rectangle itself.
    void move_outer_to(ScreenPoint position) override { moves.push_back(position); }
    void when_framed(std::function<void(PlacementWindow&)> then) override { framed.push_back(std::move(then)); }

    std::optional<ScreenRect> monitor;
    std::optional<ScreenRect> outer;
    std::vector<ScreenPoint> moves;
    std::vector<std::function<void(PlacementWindow&)>> framed;
};

TEST(Placement, MovesOnlyWhenBothRectanglesAreKnown) {
    ScriptedWindow window;
    window.monitor = ScreenRect{0, 0, 1920, 1080};
    // The position 10, 10 has no influence; only the size enters the result.
    window.outer = ScreenRect{10, 10, 1240, 800};
    main_window::place_on_primary_monitor(window);
    EXPECT_EQ(window.moves, (std::vector<ScreenPoint>{{340, 140}}));

    window.moves.clear();
    // Each rectangle is missing once while the other is known.
    window.monitor.reset();
    main_window::place_on_primary_monitor(window);
    window.monitor = ScreenRect{0, 0, 1920, 1080};
    window.outer.reset();
    main_window::place_on_primary_monitor(window);
    EXPECT_TRUE(window.moves.empty());
}

// Hidden, the window's outer rectangle is its client area; a window manager's title bar and borders
// (here 2 px each side, a 30 px title) come with the first show, and the window is centred again
// with them.
TEST(Placement, FirstShowPlacesAgainWithTheFramedOuterSize) {
    ScriptedWindow window;
    window.monitor = ScreenRect{0, 0, 1920, 1080};
    window.outer = ScreenRect{0, 0, 1240, 800};
    main_window::place_for_first_show(window);
    EXPECT_EQ(window.moves, (std::vector<ScreenPoint>{{340, 140}}));
    ASSERT_EQ(window.framed.size(), 1u);

    // Two borders of 2 px make the width 1244; the title and the bottom border make the height
    // 832. The new position is (1920 - 1244) / 2 = 338 and (1080 - 832) / 2 = 124.
    window.outer = ScreenRect{340, 140, 1244, 832};
    window.framed.front()(window);
    EXPECT_EQ(window.moves, (std::vector<ScreenPoint>{{340, 140}, {338, 124}}));
}

}  // namespace
