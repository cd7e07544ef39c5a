// The list's pure rules: shown records, the window of rendered rows and its keys, measurement
// tolerances, row drag states and the ghost slot, the press/drag/seek/modifier state driven by the
// window's messages, and file drag and drop.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/cue_list/list_rules.hpp"

using namespace shared_ui::components;
using shared_ui::events::WindowEvent;

namespace {

// NaN is unequal to itself, so a NaN that leaked into a result would fail the equality checks
// below, even against the same NaN.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Character i stands for record i, and a non-zero byte of whatever value reads as '1', so the
// expected texts state hidden or shown without fixing the byte used.
std::string flags_text(const std::vector<std::uint8_t>& flags) {
    std::string text;
    for (auto flag : flags) text += flag ? '1' : '0';
    return text;
}

WindowEvent msg(std::string_view json) { return WindowEvent::parse(json); }

// ---- Shown records ------------------------------------------------------------------------

struct VisibilityCase {
    const char* what;
    // An empty string is a record whose type has groups but which is in none. With a filter set,
    // it is hidden just like a record without the optional.
    std::vector<std::optional<std::string>> groups;  // none: a record type without a group
    std::string filter;
    std::optional<std::size_t> only;
    // May be shorter or longer than the records: missing entries count as not hidden, and extra
    // ones are ignored.
    std::vector<std::uint8_t> hidden;
    const char* expected;
};

TEST(ListVisibility, HiddenFlagsFollowFilterOnlyIndexAndHidden) {
    using G = std::optional<std::string>;
    const G none;
    // A record is shown when it passes the filter, the only index and the owner's flags together.
    // With filter "g" and only index 2 on groups g g h g g, record 2 fails the filter and the
    // others fail the index, so the result is 11111. An index at or past the count matches no
    // record and hides the whole list.
    const std::vector<VisibilityCase> cases = {
        {"empty list", {}, "", std::nullopt, {}, ""},
        {"group filter", {G{""}, G{"g"}, G{"h"}, G{"g"}}, "g", std::nullopt, {}, "1010"},
        {"group filter and hidden", {G{""}, G{"g"}, G{"h"}, G{"g"}}, "g", std::nullopt, {0, 0, 0, 1}, "1011"},
        {"filter on a type without groups", {none, none, none}, "g", std::nullopt, {}, "111"},
        {"no filter on a type without groups", {none, none, none}, "", std::nullopt, {}, "000"},
        {"only index", {G{}, G{}, G{}, G{}, G{}}, "", 2, {}, "11011"},
        {"only index the filter hides", {G{"g"}, G{"g"}, G{"h"}, G{"g"}, G{"g"}}, "g", 2, {}, "11111"},
        {"only index the filter shows", {G{"h"}, G{"h"}, G{"g"}, G{"h"}}, "g", 2, {}, "1101"},
        {"only index hidden by the owner", {G{}, G{}, G{}}, "", 1, {0, 1, 0}, "111"},
        {"only index at the count", {G{}, G{}, G{}}, "", 3, {}, "111"},
        {"only index far past the end", {G{}, G{}, G{}}, "", 1000, {}, "111"},
        {"hidden shorter than the records", {G{}, G{}, G{}, G{}}, "", std::nullopt, {1, 0}, "1000"},
        {"hidden longer than the records", {G{}, G{}}, "", std::nullopt, {0, 1, 1, 1}, "01"},
        {"any non-zero byte hides", {G{}, G{}}, "", std::nullopt, {7, 0}, "10"},
    };
    for (const auto& c : cases) {
        ShownFilter filter{c.filter, c.only, c.hidden};
        // The parameter is a reference because the returned view points into the case's own
        // string. Taking the optional by value would leave the view dangling when the lambda
        // returns.
        auto flags = hidden_flags(c.groups, filter, [](const std::optional<std::string>& g) {
            return g ? std::optional<std::string_view>(*g) : std::nullopt;
        });
        EXPECT_EQ(flags_text(flags), c.expected) << c.what;
    }
}

// The hidden flags go in as they are. A zero byte marks a shown record, so the positions of the
// zeros are the shown record indices in ascending order, the form that the drag and drop rules
// take.
TEST(ListVisibility, ShownRecordsAreTheZeroBytes) {
    const std::vector<std::uint8_t> some = {1, 0, 0, 1, 0};
    const std::vector<std::uint8_t> none = {1, 1};
    EXPECT_EQ(nul_separator_positions(some), (std::vector<std::size_t>{1, 2, 4}));
    EXPECT_TRUE(nul_separator_positions(none).empty());
    EXPECT_TRUE(nul_separator_positions({}).empty());
}

// ---- Window of rendered rows -----------------------------------------------------------------

TEST(ListWindow, RowPitchIsTheProbePlusThreeOr53) {
    // Zero, negative and NaN heights count as unmeasured and give the fallback pitch, so later
    // divisions by the pitch never see zero or NaN from these inputs.
    EXPECT_EQ(row_pitch(0), 53);
    EXPECT_EQ(row_pitch(-4), 53);
    EXPECT_EQ(row_pitch(nan), 53);
    EXPECT_EQ(row_pitch(47), 50);
    // Overscan is a pixel distance turned into rows, so shorter rows get more of them: both values
    // equal 800 px divided by the pitch, rounded up (15.1 to 16 and 18.6 to 19).
    EXPECT_EQ(overscan_rows(53), 16u);
    EXPECT_EQ(overscan_rows(43), 19u);
}

TEST(ListWindow, WindowStartFromScrollOffset) {
    struct Case {
        double offset, row_height;
        std::size_t expected;
    };
    // The first visible row less the overscan, not below 0, is rounded down to a multiple of ten.
    // Offset 1378 at pitch 53 is row 26, less 16 is 10; offset 2000 is row 37, less 16 is 21,
    // which rounds to 20. Infinity must saturate at the largest index before the subtraction,
    // since converting it to an integer directly is undefined in C++.
    const Case cases[] = {
        {0, 0, 0},      {1000, 0, 0},    {1378, 0, 10},   {2000, 0, 20},  {5300, 0, 80},
        {4300, 40, 80}, {12345, 47, 230}, {-500, 0, 0},   {nan, 0, 0},    {1378, nan, 10},
        {-inf, 0, 0},   // a step inside the same ten rows keeps the start
        {1378 + 53 * 9, 0, 10},
        {inf, 0, (std::numeric_limits<std::size_t>::max() - 16) / 10 * 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window_start_for(c.offset, c.row_height), c.expected)
            << "offset " << c.offset << ", row height " << c.row_height;
    }
}

TEST(ListWindow, RenderedRangeStaysFullNearTheEnd) {
    struct Case {
        std::size_t window_start, count;
        double viewport, row_height;
        // Half-open: the first row and the one after the last, so {0, 42} is 42 rows.
        RowWindow expected;
    };
    // The number of rendered rows is the visible rows plus the overscan on both sides plus ten,
    // the ten covering the rounding of the window start. Start 70 of 100 would end at 112, so the
    // window is pulled back to 58 and still holds 42 rows. With 41 rows there are fewer than 42 to
    // show, and the start stops at 0.
    const Case cases[] = {
        // 100 rows, unmeasured: no visible rows, 16 overscan, 42 rendered.
        {0, 100, 0, 0, {0, 42}},
        {20, 100, 0, 0, {20, 62}},
        {70, 100, 0, 0, {58, 100}},
        {0, 0, 0, 0, {0, 0}},
        {30, 41, 0, 0, {0, 41}},
        {30, 42, 0, 0, {0, 42}},
        {30, 43, 0, 0, {1, 43}},
        {0, 100, nan, nan, {0, 42}},
        // 600 px at pitch 53: 12 visible rows.
        {20, 1000, 600, 0, {20, 74}},
        {10000, 10000, 600, 50, {10000 - 54, 10000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render_window(c.window_start, c.count, c.viewport, c.row_height), c.expected)
            << "start " << c.window_start << ", count " << c.count << ", viewport " << c.viewport;
    }
}

// The selected row is always rendered: outside the scroll window, with the window that centres it.
TEST(ListWindow, TheSelectedRowsWindowIsRenderedBesideTheScrolledOne) {
    struct Case {
        std::size_t window_start, count;
        // An index into the rows, not a record index, and it may be stale: one equal to the count
        // is treated as no selection.
        std::optional<std::size_t> selected;
        // The two windows are in row order, not by role. With the scroll at 200 and row 10
        // selected, the selected row's window comes first and the scrolled one second.
        RenderedWindows expected;
    };
    // 600 px at pitch 53: 12 visible rows, 16 overscan, 54 rendered.
    const Case cases[] = {
        {0, 300, std::nullopt, {{0, 54}, std::nullopt}},
        {0, 300, 30, {{0, 54}, std::nullopt}},
        {0, 300, 300, {{0, 54}, std::nullopt}},  // past the end: none selected
        // Centred on row 200 the offset's first row is 194, its window starts 16 rows before it.
        {0, 300, 200, {{0, 54}, RowWindow{170, 224}}},
        {200, 300, 10, {{0, 54}, RowWindow{200, 254}}},
        // Near the end the centred window is pulled back, and one that overlaps the other joins it.
        {0, 300, 299, {{0, 54}, RowWindow{246, 300}}},
        {0, 300, 72, {{0, 104}, std::nullopt}},
        {40, 300, 110, {{40, 134}, std::nullopt}},
        {20, 60, 59, {{6, 60}, std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rendered_windows(c.window_start, c.count, 600, 0, c.selected), c.expected)
            << "start " << c.window_start << ", count " << c.count << ", selected "
            << (c.selected ? std::to_string(*c.selected) : "none");
    }
}

// The viewport height must differ by more than 1 px and a row measure by more than 0.5 px; exactly
// 0.5 is still no change. Zero, negative and NaN viewport heights are refused however far they are
// from the old one, so a list that is briefly hidden does not lose its measured height.
TEST(ListWindow, MeasurementsMoveOnlyPastTheirTolerance) {
    EXPECT_FALSE(viewport_height_changes(600.8, 600));
    EXPECT_TRUE(viewport_height_changes(600.8, 602));
    EXPECT_TRUE(viewport_height_changes(0, 1.5));
    EXPECT_FALSE(viewport_height_changes(600, 0));
    EXPECT_FALSE(viewport_height_changes(600, -40));
    EXPECT_FALSE(viewport_height_changes(600, nan));
    EXPECT_FALSE(row_measure_changes(20, 20.4));
    EXPECT_FALSE(row_measure_changes(20, 20.5));
    EXPECT_TRUE(row_measure_changes(20, 20.6));
    EXPECT_TRUE(row_measure_changes(0, 50));
    EXPECT_FALSE(row_measure_changes(20, nan));
}

TEST(ListWindow, MeasuredGeometryKeepsSmallChangesOut) {
    const ListGeometry start{.viewport_height = 600.8, .list_left = 20, .list_top = 80};
    // The scroll element's rectangle: the height within 1 px and the left edge within 0.5 px stay.
    ListGeometry g = list_measured(start, {.x = 20.4, .y = 81, .width = 300, .height = 600});
    // The top edge has no such tolerance: it moves by 1 px here and is taken, while the left edge
    // keeps 20 although 20.4 was measured.
    EXPECT_EQ(g, (ListGeometry{.viewport_height = 600.8, .list_left = 20, .list_top = 81}));
    g = list_measured(start, {.x = 21, .y = 80, .width = 300, .height = 602});
    EXPECT_EQ(g, (ListGeometry{.viewport_height = 602, .list_left = 21, .list_top = 80}));
    // A hidden list (height 0) keeps its height but still gives its top edge.
    g = list_measured(start, {.x = 20, .y = 5, .width = 0, .height = 0});
    EXPECT_EQ(g, (ListGeometry{.viewport_height = 600.8, .list_left = 20, .list_top = 5}));

    // Every scroll writes the offset; the height follows its own tolerance.
    g = list_scrolled(start, 600, 1378);
    EXPECT_EQ(g.viewport_height, 600.8);
    EXPECT_EQ(g.scroll_top, 1378);
    // A height of 0 is refused here as well, so a scroll on a collapsed element cannot make the
    // list unmeasured.
    EXPECT_EQ(list_scrolled(start, 0, 10).viewport_height, 600.8);
    EXPECT_EQ(list_scrolled(start, 700, 10).viewport_height, 700);

    // The probe: the first 47 x 820 sets both; 47.3 x 820.4 nothing; 47.6 x 820 only the height.
    ProbeResize r = probe_resized({}, 1'000, std::nullopt, 820, 47);
    EXPECT_TRUE(r.row_height_changed);
    // Starting from an empty geometry, both sizes go from 0 past their tolerance, so the first
    // probe is accepted whole.
    EXPECT_EQ(r.geometry, (ListGeometry{.row_height = 47, .content_width = 820}));
    ProbeResize same = probe_resized(r.geometry, 1'000, std::nullopt, 820.4, 47.3);
    EXPECT_FALSE(same.row_height_changed);
    // The old 47 is kept rather than 47.3. Storing it would let a row of small changes add up
    // without once crossing the tolerance.
    EXPECT_EQ(same.geometry, r.geometry);
    ProbeResize taller = probe_resized(r.geometry, 1'000, std::nullopt, 820, 47.6);
    EXPECT_TRUE(taller.row_height_changed);
    EXPECT_EQ(taller.geometry, (ListGeometry{.row_height = 47.6, .content_width = 820}));
    // A wider probe alone does not move the window.
    ProbeResize wider = probe_resized(r.geometry, 1'000, std::nullopt, 900, 47);
    // The flag speaks of the row height alone, because the width has no part in choosing rows. It
    // is stored for seeking, which divides by it.
    EXPECT_FALSE(wider.row_height_changed);
    EXPECT_EQ(wider.geometry.content_width, 900);
    // Sizes that are not positive, or not numbers, are ignored.
    for (auto [w, h] : {std::pair{0.0, 47.0}, {820.0, 0.0}, {-1.0, 47.0}, {nan, 47.0}, {820.0, nan}}) {
        // Both dimensions must be valid: a good width beside a bad height changes nothing, so the
        // geometry never holds half of a broken measurement.
        EXPECT_EQ(probe_resized(r.geometry, 1'000, std::nullopt, w, h).geometry, r.geometry) << w << " x " << h;
    }
}

TEST(ListWindow, NewRowHeightShowsTheSameRows) {
    // Pitches: row height 47 is 50 px, 27 is 30 px, 50 is 53 px, 31 is 34 px.
    struct Case {
        const char* what;
        std::size_t rows;
        double viewport, row_height, scroll_top;
        // The selected row, if in view, is the one that keeps its place; otherwise the row at the
        // top does.
        std::optional<std::size_t> selected;
        double new_row_height;
        // None when the page need not scroll, either because nothing moved or because it already
        // stands at the right offset.
        std::optional<double> scroll_to;
    };
    // Top row kept: 2000 / 50 is row 40, and 40 * 30 is 1200. Selected row kept: row 48 starts at
    // 2400, 400 px below the offset, so the new offset is 1440 - 400. Row 59 at pitch 30 is 570 px
    // down, but a 50 px row in a 600 px view can start no lower than 550, so 550 is used. A list
    // scrolled to its end goes to its new end, 29400, and an offset that already equals it yields
    // no scroll.
    const Case cases[] = {
        {"the top row, row 40, stays at the top", 1'000, 600, 47, 2'000, std::nullopt, 27, 1'200},
        {"and back", 1'000, 600, 27, 1'200, std::nullopt, 47, 2'000},
        {"a selected row out of view leaves the top row at the top", 1'000, 600, 47, 2'000, 0, 27, 1'200},
        {"the selected row keeps its place, 400 px down", 1'000, 600, 47, 2'000, 48, 27, 48 * 30 - 400},
        {"and back", 1'000, 600, 27, 48 * 30 - 400, 48, 47, 2'000},
        {"a selected row at the bottom moves up until it fits", 1'000, 600, 27, 1'200, 59, 47, 59 * 50 - 550},
        {"a 45-cue show to Tiny keeps cue 31 where it was", 45, 504, 50, 1'364, 30, 31, 30 * 34 - 226},
        {"and back", 45, 504, 31, 30 * 34 - 226, 30, 50, 1'364},
        {"the end stays the end", 1'000, 600, 47, 1'000 * 50 - 600, std::nullopt, 27, 1'000 * 30 - 600},
        {"and back", 1'000, 600, 27, 1'000 * 30 - 600, std::nullopt, 47, 1'000 * 50 - 600},
        // The page's clamp to the end of the shorter list came first: the offset is already there.
        {"a clamped offset stays", 1'000, 600, 47, 1'000 * 30 - 600, std::nullopt, 27, std::nullopt},
        {"the first measurement moves nothing", 1'000, 600, 0, 2'000, std::nullopt, 27, std::nullopt},
        {"nor does the top of the list", 1'000, 600, 47, 0, std::nullopt, 27, std::nullopt},
        {"nor a height within tolerance", 1'000, 600, 47, 2'000, std::nullopt, 47.3, std::nullopt},
    };
    for (const Case& c : cases) {
        const ListGeometry from{.viewport_height = c.viewport, .row_height = c.row_height, .scroll_top = c.scroll_top};
        const ProbeResize r = probe_resized(from, c.rows, c.selected, 820, c.new_row_height);
        EXPECT_EQ(r.scroll_to, c.scroll_to) << c.what;
        // The returned geometry already carries the new offset, so rows chosen from it match the
        // scroll being asked for without waiting for the scroll message. Without a scroll the
        // offset stays as it was.
        EXPECT_DOUBLE_EQ(r.geometry.scroll_top, c.scroll_to.value_or(c.scroll_top)) << c.what;
    }
}

TEST(ListWindow, RepeatedIdsGetTheRecordIndex) {
    const std::vector<RenderedId> rows = {{"a", 4}, {"b", 5}, {"a", 9}, {"c", 10}, {"b", 11}, {"a", 12}};
    // The first row with an id keeps it plain, and later ones add their record index, not their
    // place in this list: the second "a" is third here but record 9. Keys must be unique among
    // siblings, or a renderer cannot tell which row is which.
    EXPECT_EQ(row_keys(rows), (std::vector<std::string>{"a", "b", "a#9", "c", "b#11", "a#12"}));
}

// ---- Row drag ------------------------------------------------------------------------------

TEST(ListDrag, DragStatesAndGhostSlotOverHiddenRecords) {
    // Records 0, 2, 5 and 7 shown; 1, 3, 4 and 6 hidden.
    const std::vector<std::size_t> shown = {0, 2, 5, 7};
    struct Case {
        std::size_t source, target;
        // 0 stays in place, 1 moves up, 2 moves down and 3 is the dragged row itself, which is
        // hidden while its ghost shows.
        const char* states;  // of records 0..7
        // Counted with the source taken out. For 2 onto 5 the rows left are 0, 5 and 7, and the
        // ghost follows 0 and 5, so its slot is 2.
        std::size_t ghost;
    };
    const Case cases[] = {
        {2, 5, "00311100", 2},  // down: 2 hides, 3..5 move up, lands after 0 and 5
        {7, 2, "00222223", 1},  // up: 2..6 move down, lands after 0
        {5, 2, "00222300", 1},
        {2, 2, "00300000", 1},
        {0, 7, "31111111", 3},
    };
    for (const auto& c : cases) {
        std::string states;
        // Hidden records inside the range get a state too: it depends on the indices alone and
        // needs no list of shown rows.
        for (std::size_t i = 0; i < 8; ++i) states += static_cast<char>('0' + row_drag_state(true, c.source, c.target, i));
        EXPECT_EQ(states, c.states) << c.source << " onto " << c.target;
        EXPECT_EQ(ghost_slot(shown, c.source, c.target), c.ghost) << c.source << " onto " << c.target;
    }
    // Without a drag even the source row has state 0, so source and target left over from an
    // earlier press have no effect.
    EXPECT_EQ(row_drag_state(false, 2, 5, 2), 0);
    EXPECT_EQ(row_drag_state(false, 2, 5, 4), 0);
}

// The arguments are the kind, whether a press is on, the source and the record count. The source
// must be below the count: index 3 of 3 has no record to draw, as can happen when the list shrinks
// during a drag.
TEST(ListDrag, GhostRowOnlyForKindsZeroToTwoWithARecord) {
    for (std::uint8_t kind = 0; kind <= 4; ++kind) {
        EXPECT_EQ(has_ghost_row(kind, true, 2, 3), kind <= 2) << int(kind);
        EXPECT_FALSE(has_ghost_row(kind, false, 2, 3)) << int(kind);
        EXPECT_FALSE(has_ghost_row(kind, true, 3, 3)) << int(kind);
    }
}

TEST(ListDrag, TargetFollowsEnteredRowsInStepsOfFourPixels) {
    // The press makes the source its own target, so a release without a move leaves the two equal.
    ListPointerState s = drag_pointer_down({}, 2, {100, 100});
    // 3 px changes nothing; another 3 px (6 from the press) moves the target.
    s = drag_pointer_move(s, {100, 103}, 3, 0);
    // A refused step does not update the stored point either. That is why the next move counts 6
    // px from the press and not 3, and a slow drag still gets through.
    EXPECT_EQ(s.drag_target, 2u);
    s = drag_pointer_move(s, {100, 106}, 4, 1);
    // Row 4 has state 1, so it is shown one place higher, and entering it means slot 3. State 2
    // works the other way: row 3 gives target 4 below. States 0 and 3 give the row's own index.
    EXPECT_EQ(s.drag_target, 3u);
    EXPECT_EQ(s.last_point, (PagePoint{100, 106}));
    // Exactly 4 px is a step; the entered row's state gives the slot it shows at.
    s = drag_pointer_move(s, {100, 110}, 3, 2);
    EXPECT_EQ(s.drag_target, 4u);
    // The distance is taken from the last accepted point, (100, 110): 3 across and 4 down make 5.
    s = drag_pointer_move(s, {103, 114}, 2, 3);  // 5 px diagonally
    EXPECT_EQ(s.drag_target, 2u);
    // Without a press, moves do nothing.
    ListPointerState idle;
    EXPECT_EQ(drag_pointer_move(idle, {500, 500}, 6, 0), idle);
}

TEST(ListDrag, ReleaseReportsReorderOnlyWhenTheTargetMoved) {
    ListPointerState s = drag_pointer_down({}, 4, {0, 0});
    auto still = list_window_event(s, msg(R"({"type":"mouseup"})"), {}, {});
    EXPECT_FALSE(still.state.pressed);
    // Set whether or not the record moved, because the press itself ends here and the row's own
    // release may still be to come.
    EXPECT_TRUE(still.state.click_suppressed);
    EXPECT_FALSE(still.reorder);

    // Written directly in place of moves: the release compares the target with the source and
    // needs nothing else.
    s.drag_target = 7;
    auto moved = list_window_event(s, msg(R"({"type":"mouseup"})"), {}, {});
    EXPECT_EQ(moved.reorder, (Reorder{4, 7}));
}

TEST(ListDrag, PointerCancelEndsARowDragWithoutReorder) {
    ListPointerState s = drag_pointer_down({}, 2, {0, 0});
    s.drag_target = 5;
    // The press stored no pointer id, so a cancel with some id still ends the row drag. Seeks do
    // compare ids.
    auto cancelled = list_window_event(s, msg(R"({"type":"pointercancel","pointerId":3})"), {}, {});
    EXPECT_FALSE(cancelled.state.pressed);
    EXPECT_FALSE(cancelled.reorder);
    // The next mouseup, from some later press elsewhere, must not move the record.
    auto later = list_window_event(cancelled.state, msg(R"({"type":"mouseup"})"), {}, {});
    EXPECT_FALSE(later.reorder);
}

// One physical release reaches both the row and the window, in no fixed order. The row refuses the
// click if it finds either the press still on or the suppression set, so both orders give no
// click.
TEST(ListDrag, ClickThatEndsAPressIsSwallowedInEitherOrder) {
    ListPointerState pressed = drag_pointer_down({}, 1, {10, 10});
    // Row release first: finds the press.
    auto up = drag_pointer_up(pressed, 1, false);
    EXPECT_FALSE(up.click);
    auto window_up = list_window_event(up.state, msg(R"({"type":"mouseup"})"), {}, {});
    EXPECT_TRUE(window_up.state.click_suppressed);
    // Window mouseup first: the row release finds the suppression and clears it.
    auto first = list_window_event(pressed, msg(R"({"type":"mouseup"})"), {}, {});
    auto second = drag_pointer_up(first.state, 1, true);
    EXPECT_FALSE(second.click);
    // Cleared once used, so it swallows a single click and the next press on a row works again.
    EXPECT_FALSE(second.state.click_suppressed);
    // A mouse move clears a pending suppression; after it a release is a click again.
    auto moved = list_window_event(window_up.state, msg(R"({"type":"mousemove","pageX":1,"pageY":2})"), {}, {});
    EXPECT_FALSE(moved.state.click_suppressed);
    // The last argument is handed through unchanged into the click's second value.
    EXPECT_EQ(drag_pointer_up(moved.state, 6, true).click, (RowClick{6, true}));
    EXPECT_EQ(drag_pointer_up({}, 3, false).click, (RowClick{3, false}));
}

TEST(ListDrag, TouchDragTargetIsTheShownRowUnderTheFinger) {
    // First two records hidden; row height 40 (pitch 43), list top 100.
    const std::vector<std::size_t> shown = {2, 3, 4, 5};
    ListGeometry geometry{.row_height = 40, .list_top = 100};
    struct Case {
        const char* message;
        std::size_t expected;
    };
    // The row is the distance from the list top divided by the pitch, held within the shown rows:
    // (190 - 100) / 43 is place 2, which is record 4. Above the list gives the first shown record,
    // 2, and far below gives the last, 5. The messages are named mousemove for fingers too, and
    // pointerType tells them apart.
    const Case cases[] = {
        {R"({"type":"mousemove","pageX":0,"pageY":190,"pointerId":1,"pointerType":"touch"})", 4},
        {R"({"type":"mousemove","pageX":0,"pageY":20,"pointerId":1,"pointerType":"touch"})", 2},
        {R"({"type":"mousemove","pageX":0,"pageY":9000,"pointerId":1,"pointerType":"touch"})", 5},
        // Pens seek like fingers but do not drag; a message without pageY moves nothing.
        {R"({"type":"mousemove","pageX":0,"pageY":190,"pointerId":1,"pointerType":"pen"})", 3},
        {R"({"type":"mousemove","pageX":0,"pointerId":1,"pointerType":"touch"})", 3},
    };
    // The cases each start from this same state, so an expected 3 means that the message left the
    // target alone.
    ListPointerState s = drag_pointer_down({}, 3, {0, 0});
    for (const auto& c : cases) {
        EXPECT_EQ(list_window_event(s, msg(c.message), geometry, shown).state.drag_target, c.expected) << c.message;
    }
    auto nothing_shown = list_window_event(s, msg(cases[0].message), geometry, {});
    // With no shown rows there is no record to aim at, and the target stays at the source.
    EXPECT_EQ(nothing_shown.state.drag_target, 3u);
    // NaN falls to the first shown row rather than reaching an index conversion.
    EXPECT_EQ(touch_drag_target(nan, 100, 0, 40, shown), 2u);
    // Scrolled by 86 px: the same finger is two rows further down.
    EXPECT_EQ(touch_drag_target(110, 100, 86, 40, shown), 4u);
}

// ---- Seeking -------------------------------------------------------------------------------

TEST(ListSeek, FractionIsClampedAndZeroWhenUnmeasured) {
    struct Case {
        double page_x, left, width, expected;
    };
    // The distance from the left edge over the width, clamped to 0 to 1: (220 - 20) / 400 is 0.5,
    // and 900 gives 2.2, so 1. A zero, negative or NaN width and a NaN position give 0, which
    // keeps a division by zero out of the result.
    const Case cases[] = {
        {220, 20, 400, 0.5}, {10, 20, 400, 0}, {900, 20, 400, 1}, {30, 0, 300, 0.1},
        {220, 20, 0, 0},     {220, 20, -5, 0}, {220, 20, nan, 0}, {nan, 20, 400, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(seek_fraction_at(c.page_x, c.left, c.width), c.expected)
            << c.page_x << " over " << c.left << "+" << c.width;
    }
}

TEST(ListSeek, MovesCommitsAndCancelsMatchThePointer) {
    ListGeometry geometry{.content_width = 400, .list_left = 20};
    // No pointer id means a mouse seek. It then follows messages without an id, while the touch
    // seek below follows those that carry its id 7.
    ListPointerState mouse = seek_start({}, 3, 120, std::nullopt, geometry);
    EXPECT_DOUBLE_EQ(mouse.seek_fraction, 0.25);
    ListPointerState touch = seek_start({}, 3, 120, 7, geometry);

    struct Case {
        const char* what;
        const ListPointerState* start;
        const char* message;
        // None once the seek has ended; the fraction goes back to 0 with it.
        std::optional<std::size_t> row;  // after the message
        double fraction;
        // Present just for a release by the pointer that owns the seek. A cancel or the command
        // key's keyup ends the seek without a report, so the position is not changed.
        std::optional<SeekReport> report;
    };
    // The release messages carry no pageX, so the report uses the fraction of the last start or
    // move: (120 - 20) / 400 is 0.25. An id that is not an integer reads as none, so 1.5 releases
    // the mouse seek, while id 5 belongs to another pointer and is ignored.
    const Case cases[] = {
        {"mouse move", &mouse, R"({"type":"mousemove","pageX":220,"pageY":0})", 3, 0.5, {}},
        {"touch move of the mouse seek", &mouse,
         R"({"type":"mousemove","pageX":220,"pageY":0,"pointerId":7,"pointerType":"touch"})", 3, 0.25, {}},
        {"touch release of the mouse seek", &mouse, R"({"type":"mouseup","pointerId":5})", 3, 0.25, {}},
        {"mouse release", &mouse, R"({"type":"mouseup","button":0})", std::nullopt, 0, SeekReport{3, 0.25}},
        {"a fractional id is no id", &mouse, R"({"type":"mouseup","pointerId":1.5})", std::nullopt, 0,
         SeekReport{3, 0.25}},
        {"mouse release of the touch seek", &touch, R"({"type":"mouseup"})", 3, 0.25, {}},
        {"other finger moves", &touch,
         R"({"type":"mousemove","pageX":220,"pageY":0,"pointerId":6,"pointerType":"touch"})", 3, 0.25, {}},
        {"own finger moves", &touch,
         R"({"type":"mousemove","pageX":900,"pageY":0,"pointerId":7,"pointerType":"touch"})", 3, 1, {}},
        {"own finger releases", &touch, R"({"type":"mouseup","pointerId":7})", std::nullopt, 0, SeekReport{3, 0.25}},
        {"own finger cancelled", &touch, R"({"type":"pointercancel","pointerId":7})", std::nullopt, 0, {}},
        {"other finger cancelled", &touch, R"({"type":"pointercancel","pointerId":8})", 3, 0.25, {}},
        {"command key released", &mouse, R"({"type":"keyup","code":"MetaRight"})", std::nullopt, 0, {}},
        {"other key released", &mouse, R"({"type":"keyup","code":"KeyA"})", 3, 0.25, {}},
        {"unknown type", &mouse, R"({"type":"cueTextDidScroll","pos":3})", 3, 0.25, {}},
    };
    for (const auto& c : cases) {
        auto step = list_window_event(*c.start, msg(c.message), geometry, {});
        EXPECT_EQ(step.state.seek_row, c.row) << c.what;
        EXPECT_DOUBLE_EQ(step.state.seek_fraction, c.fraction) << c.what;
        EXPECT_EQ(step.seek, c.report) << c.what;
    }

    // Unmeasured: the seek starts at 0, moves leave it, the release reports 0.
    ListPointerState unmeasured = seek_start({}, 1, 220, std::nullopt, {});
    auto moved = list_window_event(unmeasured, msg(R"({"type":"mousemove","pageX":220,"pageY":0})"), {}, {});
    EXPECT_DOUBLE_EQ(moved.state.seek_fraction, 0);
    EXPECT_EQ(list_window_event(moved.state, msg(R"({"type":"mouseup"})"), {}, {}).seek, (SeekReport{1, 0}));
}

// Negative ids are kept. A fraction, a string, a missing field and a number too large for a signed
// 64-bit integer read as none rather than being rounded or wrapped, because a wrapped value could
// match another pointer's id.
TEST(ListSeek, PointerIdsReadAsSignedIntegers) {
    EXPECT_EQ(message_pointer_id(msg(R"({"pointerId":5})")), 5);
    EXPECT_EQ(message_pointer_id(msg(R"({"pointerId":-2})")), -2);
    EXPECT_EQ(message_pointer_id(msg(R"({"pointerId":2.5})")), std::nullopt);
    EXPECT_EQ(message_pointer_id(msg(R"({"pointerId":"5"})")), std::nullopt);
    EXPECT_EQ(message_pointer_id(msg(R"({"pointerId":18446744073709551615})")), std::nullopt);
    EXPECT_EQ(message_pointer_id(msg(R"({})")), std::nullopt);
}

TEST(ListSeek, ReleaseEndingDragAndSeekReportsBoth) {
    ListPointerState s = drag_pointer_down({}, 4, {0, 0});
    s.drag_target = 6;
    // Starting a seek keeps the drag fields of the state, so both can be on at once.
    s = seek_start(s, 9, 220, std::nullopt, {.content_width = 400, .list_left = 20});
    auto step = list_window_event(s, msg(R"({"type":"mouseup"})"), {}, {});
    // The two reports are independent fields of one step, and a caller has to handle both: (220 -
    // 20) / 400 gives the seek's 0.5 beside the move of 4 to 6.
    EXPECT_EQ(step.reorder, (Reorder{4, 6}));
    EXPECT_EQ(step.seek, (SeekReport{9, 0.5}));
}

// ---- Modifier keys -------------------------------------------------------------------------

TEST(ListModifiers, KeysSetAndFocusKeyupsClearThem) {
    ListPointerState s;
    s = list_window_event(s, msg(R"({"type":"keydown","code":"ControlLeft","ctrl":true})"), {}, {}).state;
    EXPECT_TRUE(s.command_held);
    // A capital typed in a text field is not Shift held; Shift itself always is.
    s = list_window_event(s, msg(R"({"type":"keydown","code":"KeyA","shift":true,"typing":true})"), {}, {}).state;
    // The shift flag of an ordinary key is ignored while typing is set. The code of the Shift key
    // itself is what counts in the next message.
    EXPECT_FALSE(s.shift_held);
    s = list_window_event(s, msg(R"({"type":"keydown","code":"ShiftRight","shift":true,"typing":true})"), {}, {}).state;
    EXPECT_TRUE(s.shift_held);
    // A keydown without the modifiers leaves them held (they are released by keyups only).
    s = list_window_event(s, msg(R"({"type":"keydown","code":"KeyB"})"), {}, {}).state;
    // The message names neither modifier, and a missing flag is not read as a release.
    EXPECT_TRUE(s.command_held && s.shift_held);

    // A seek is started so that the keyups below have one to end.
    s = seek_start(s, 3, 0, std::nullopt, {});
    // The bridge sends a keyup for every modifier code when the window regains focus.
    for (const char* code :
         {"AltLeft", "AltRight", "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "MetaLeft", "MetaRight"}) {
        // The doubled braces are fmt's escape for literal ones; the single pair takes the code.
        auto step = list_window_event(s, msg(fmt::format(R"({{"type":"keyup","code":"{}"}})", code)), {}, {});
        EXPECT_FALSE(step.seek) << code;
        // The state is carried from one keyup to the next, so the checks after the loop see the
        // effect of the whole series.
        s = step.state;
    }
    EXPECT_FALSE(s.command_held);
    EXPECT_FALSE(s.shift_held);
    // The seek ended along the way without a report, so regaining focus does not move the playback
    // position.
    EXPECT_FALSE(s.seek_row);
}

// ---- File drag and drop ------------------------------------------------------------------------

TEST(ListFileDrop, DropSlotIsTheNearestBoundary) {
    struct Case {
        double client_y, top, scroll, row_height;
        std::size_t count, expected;
    };
    // The position in the list over the pitch, rounded to the nearest whole: 150 / 53 is 2.83, so
    // slot 3, and 132 / 53 is 2.49, so slot 2. With scrolling, (110 - 100 + 530) / 53 is 10.2, so
    // 10. The result is held between 0 and the count, which itself is a valid slot: after the last
    // row.
    const Case cases[] = {
        {150, 0, 0, 0, 10, 3},    {132, 0, 0, 0, 10, 2},   {110, 100, 530, 0, 20, 10},
        {26.5, 0, 0, 0, 10, 1},   {53 * 2.5, 0, 0, 0, 10, 3},  // halfway down row k gives k + 1
        {9000, 0, 0, 0, 4, 4},    {-300, 0, 0, 0, 4, 0},   {nan, 0, 0, 0, 4, 0},
        {150, nan, 0, 0, 4, 0},   {150, 0, 0, 47, 10, 3},  {0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(drop_slot_at(c.client_y, c.top, c.scroll, c.row_height, c.count), c.expected)
            << "y " << c.client_y << ", top " << c.top << ", scroll " << c.scroll;
    }
}

// A slot stands before the shown row of that number, so slot 2 gives record 5. Past the last shown
// row it is that record's index plus one, 7 + 1 = 8, not the number of shown rows. An empty list
// has no record to count from and gives none.
TEST(ListFileDrop, DropSlotMapsToARecordIndex) {
    const std::vector<std::size_t> shown = {0, 2, 5, 7};
    const std::vector<std::size_t> two = {3, 8};
    EXPECT_EQ(drop_record_index(shown, 0), 0u);
    EXPECT_EQ(drop_record_index(shown, 2), 5u);
    EXPECT_EQ(drop_record_index(shown, 4), 8u);
    EXPECT_EQ(drop_record_index(shown, 99), 8u);
    EXPECT_EQ(drop_record_index(two, 2), 9u);
    EXPECT_EQ(drop_record_index({}, 0), std::nullopt);
}

TEST(ListFileDrop, OnlyCueAndTrackListsTrackDragsAndReportDrops) {
    const std::vector<std::size_t> shown = {0, 2, 5, 7};
    const std::vector<std::string> paths = {"/a.wav", "/b.wav"};
    for (std::uint8_t kind = 0; kind <= 4; ++kind) {
        const bool takes = kind <= 1;
        SCOPED_TRACE(fmt::format("kind {}", kind));
        auto enter = file_drag_enter({}, kind);
        // The caller is asked to measure on the first enter alone. The nested enter below does not
        // ask again.
        EXPECT_EQ(enter.measure, takes);
        EXPECT_EQ(enter.state.depth, takes ? 1 : 0);
        // Moving into a child: its enter comes before the parent's leave; the drag stays on.
        auto inner = file_drag_enter(enter.state, kind);
        EXPECT_FALSE(inner.measure);
        FileDragState s = file_drag_leave(inner.state, kind);
        // The depth went 1, 2, 1. A plain on/off flag would have been cleared by the parent's
        // leave while the files were still over the list.
        EXPECT_EQ(s.depth, takes ? 1 : 0);
        s = file_drag_over(s, kind, 150, {}, shown.size());
        // 150 px with an empty geometry falls back to pitch 53 and gives slot 3. Kinds that take
        // no files keep slot 0.
        EXPECT_EQ(s.drop_slot, takes ? 3u : 0u);

        auto drop = file_drop(s, kind, paths, shown);
        // A drop ends the drag whatever the depth was, since the leaves that would bring it back
        // to 0 do not follow a drop.
        EXPECT_EQ(drop.state.depth, 0);
        if (takes) {
            // Slot 3 of the shown records 0, 2, 5, 7 is record 7.
            EXPECT_EQ(drop.report, (FileDrop{paths, 7}));
        } else {
            EXPECT_FALSE(drop.report);
        }
        // An in-page drag ending on the list carries no paths and reports nothing.
        auto empty = file_drop(s, kind, {}, shown);
        // The depth is reset even without a report, or the list would go on looking like a drop
        // target.
        EXPECT_EQ(empty.state.depth, 0);
        EXPECT_FALSE(empty.report);
    }
    // A leave without an enter never makes the depth negative.
    EXPECT_EQ(file_drag_leave({}, 0).depth, 0);
    // Depth 1 and slot 0 on a list with nothing shown: the paths are still reported, without an
    // index, so files can be dropped on an empty list.
    EXPECT_EQ(file_drop({1, 0}, 0, paths, {}).report, (FileDrop{paths, std::nullopt}));
}

}  // namespace
