// Where the dropdown list, the context-menu panel and the popup panel go, as tables of window,
// anchor and answer.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "components/context_menu/context_menu.hpp"
#include "components/dropdown/dropdown.hpp"
#include "components/popup_button/popup_button.hpp"

using namespace shared_ui::components;
using reactive::ClientRect;

namespace {
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
}

// The last column is the widest the list may be: from its left edge to the window's right edge,
// less the margin, and never narrower than the list itself.
TEST(DropdownPlacement, KeepsTheListInsideTheWindowOnTheSideWithRoom) {
    struct Case {
        const char* name;
        ClientRect anchor;
        double width, height;
        DropdownPlacement want;
    };
    const Case cases[] = {
        {"near the right edge", {900, 100, 100, 30}, 1000, 800, {832, 134, 160, 320, false, 160}},
        {"near the left edge", {2, 100, 100, 30}, 1000, 800, {8, 134, 160, 320, false, 984}},
        {"wider than the floor", {100, 100, 240, 30}, 1000, 800, {100, 134, 240, 320, false, 892}},
        // Bottom 100 px above the window bottom, top 400 px down: 88 below, 388 above.
        {"little room below", {100, 400, 100, 100}, 1000, 600, {100, 204, 160, 320, true, 892}},
        // 300 below, 250 above: below is not smaller than above.
        {"more room below than above", {100, 262, 100, 30}, 1000, 604, {100, 296, 160, 300, false, 892}},
        // 40 below, 30 above: downward with the 80 px floor.
        {"no room anywhere", {100, 42, 100, 30}, 1000, 124, {100, 76, 160, 80, false, 892}},
        // 500 below and more above: the list always stays below.
        {"room below", {100, 600, 100, 30}, 1000, 1142, {100, 634, 160, 320, false, 892}},
        // Under 320 below yet more above, 200 px above: upward with the height of the room above.
        {"upward into less than the cap", {100, 212, 100, 30}, 1000, 400, {100, 192, 160, 200, true, 892}},
        {"NaN width takes the floor", {100, 100, not_a_number, 30}, 1000, 800, {100, 134, 160, 320, false, 892}},
        {"NaN window width leaves x", {300, 100, 100, 30}, not_a_number, 800, {300, 134, 160, 320, false, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(place_dropdown(c.anchor, c.width, c.height), c.want);
    }
    // The upward offset is the distance from the window bottom to the anchor top, plus the gap.
    EXPECT_EQ(place_dropdown({100, 400, 100, 100}, 1000, 600).offset, 600 - 400 + 4);
}

TEST(DropdownPlacement, StyleTextNamesTheSideInUse) {
    EXPECT_EQ(dropdown_list_style({8, 120, 160, 320, false}),
              "left: 8px; top: 120px; bottom: auto; min-width: 160px; max-height: 320px;");
    EXPECT_EQ(dropdown_list_style({200.5, 44.25, 240, 80, true}),
              "left: 200.5px; top: auto; bottom: 44.25px; min-width: 240px; max-height: 80px;");
    EXPECT_EQ(dropdown_list_style({680, 120, 310, 320, false, 336}),
              "left: 680px; top: 120px; bottom: auto; min-width: 310px; max-height: 320px; max-width: 336px;");
}

TEST(ContextMenuPlacement, MovesThePanelLeftAndUpJustEnough) {
    struct Case {
        const char* name;
        std::pair<double, double> point;
        MenuMeasurement measured;
        std::pair<double, double> want;
    };
    const Case cases[] = {
        {"right edge of an 800 x 600 window", {700, 100}, {200, 150, 0, 0, 800, 600}, {106, 0}},
        {"wider than its bounds", {100, 10}, {500, 50, 0, 0, 400, 600}, {94, 0}},
        {"bottom left corner", {3, 590}, {100, 150, 0, 0, 800, 600}, {0, 146}},
        {"little free room halves the margin", {50, 10}, {100, 50, 0, 0, 108, 600}, {46, 0}},
        {"fits where it is", {100, 100}, {200, 150, 0, 0, 800, 600}, {0, 0}},
        {"inside a clipping ancestor", {450, 380}, {100, 100, 200, 100, 500, 400}, {56, 86}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(context_menu_shift(c.point, c.measured), c.want);
    }
}

TEST(ContextMenuPlacement, ReadsOnlyTheReplyShapeThatMeasuresAPanel) {
    EXPECT_EQ(read_menu_measurement("[200,150,[0,0,800,600]]"), (MenuMeasurement{200, 150, 0, 0, 800, 600}));
    EXPECT_EQ(read_menu_measurement(" [ 120.5 , 1e2, [ -3, 0.25, 1024, 768 ] ] "),
              (MenuMeasurement{120.5, 100, -3, 0.25, 1024, 768}));
    for (const char* bad : {"null", "", "[200,150]", "[200,150,[0,0,800]]", "[200,150,[0,0,800,600,1]]",
                            "[200,150,[0,0,800,600],1]", "[\"200\",150,[0,0,800,600]]", "[200,150,[0,0,800,null]]",
                            "[200,150,[0,0,800,600]] x", "[inf,150,[0,0,800,600]]", "[200,150,{}]"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(read_menu_measurement(bad).has_value());
    }
}

TEST(PopupPlacement, OpensOnTheSideWithRoomAndLimitsTheHeight) {
    struct Case {
        const char* name;
        ClientRect anchor;
        double top, bottom;
        bool prefer_up;
        PopupPlacement want;
    };
    const Case cases[] = {
        {"top left of a 1280 x 800 window", {100, 100, 120, 30}, 0, 800, false, {false, 646, 60}},
        {"bottom right flips upward", {1000, 700, 120, 30}, 0, 800, false, {true, 676, 60}},
        {"300 below, 400 above", {0, 400, 80, 30}, 0, 730, false, {true, 376, 40}},
        {"330 below, 900 above", {0, 900, 80, 30}, 0, 1260, false, {false, 306, 40}},
        {"50 below, 40 above: the floor", {0, 40, 80, 30}, 0, 120, false, {false, 100, 40}},
        {"preferring up with 30 above", {0, 30, 80, 30}, 0, 800, true, {true, 100, 40}},
        {"bounds of a clipping ancestor", {0, 300, 80, 30}, 200, 500, false, {false, 146, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(place_popup(c.anchor, c.top, c.bottom, c.prefer_up), c.want);
    }
    EXPECT_FALSE(popup_right_aligned({100, 0, 120, 30}, 1280));
    EXPECT_TRUE(popup_right_aligned({1000, 0, 120, 30}, 1280));
    EXPECT_FALSE(popup_right_aligned({640, 0, 120, 30}, 1280)) << "exactly at half the window";
    // A phone's right-hand button: the panel reaches back to 8 px from the left edge.
    EXPECT_EQ(popup_max_width({300, 0, 44, 30}, 390, true), 336);
    EXPECT_EQ(popup_max_width({100, 0, 44, 30}, 390, false), 282);
    EXPECT_EQ(popup_max_width({2, 0, 44, 30}, 390, true), 100) << "never narrower than 100 px";
}
