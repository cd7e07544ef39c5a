// The row's texts as plain functions: class, style, time labels, seek bar, badge, menu targets.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "components/cue_row/cue_row.hpp"
#include "components/cue_row/row_parts.hpp"

using namespace shared_ui;
using namespace shared_ui::components;

TEST(RowParts, ClassText) {
    struct Case {
        RowClassInput in;
        const char* expected;
    };
    // After "cue-row horizontal" come ten slots in a fixed order, each written as a blank plus its
    // word or nothing. A plain row thus ends in ten blanks. "playing" is the eighth slot, so seven
    // empty slots and its own blank stand before it and two empty slots after it. A new class
    // placed between the slots would shift each of these texts.
    const Case cases[] = {
        // An active row, not selected and not seeked: eight blanks, "playing", two blanks.
        {{.has_record = true, .active = true}, "cue-row horizontal        playing  "},
        {{.has_record = true}, "cue-row horizontal          "},
        {{.has_record = false}, "cue-row horizontal  placeholder        "},
        {{.has_record = true, .ghost = true}, "cue-row horizontal      ghost    "},
        {{.drag_state = 3, .has_record = true, .selected = true, .multi_selected = true},
         "cue-row horizontal dragging   selected multi-selected     "},
        {{.drag_state = 1, .has_record = true}, "cue-row horizontal shift-up         "},
        {{.drag_state = 2, .has_record = true}, "cue-row horizontal shift-down         "},
        {{.has_record = true, .finished = true}, "cue-row horizontal       finished   "},
        // The strip never shows a finished cue as finished; a header row never is.
        {{.has_record = true, .list_kind = ListKind::Strip, .finished = true},
         "cue-row horizontal   preview       "},
        {{.has_record = false, .finished = true}, "cue-row horizontal  placeholder        "},
        // Seeking makes the row playing even when it is not; seek-ready yields to seeking.
        {{.has_record = true, .seeking = true, .seek_armed = true, .seekable = true},
         "cue-row horizontal        playing seeking "},
        {{.has_record = true, .seek_armed = true, .seekable = true}, "cue-row horizontal          seek-ready"},
        {{.has_record = true, .seek_armed = true, .seekable = false}, "cue-row horizontal          "},
        // An open menu's mark comes after the slots, so a row without one keeps its text.
        {{.has_record = true, .selected = true, .menu_open = true}, "cue-row horizontal    selected       menu-open"},
    };
    for (const Case& c : cases) EXPECT_EQ(row_class(c.in), c.expected);
}

TEST(RowParts, StyleCarriesTheFillOnlyWhenThePageDoesNot) {
    // The arguments after the style are active, seeking, the sought fraction and whether the row
    // has ever played. Seeking wins over the other two and writes the fraction, also on an idle
    // row.
    EXPECT_EQ(row_style("", false, true, 0.5, true), "; --fill: 0.5");
    EXPECT_EQ(row_style("--end-index: 3;", true, true, 1, true), "--end-index: 3;; --fill: 1");
    EXPECT_EQ(row_style("--end-index: 3;", true, false, 0.5, true), "--end-index: 3;") << "the page animates it";
    EXPECT_EQ(row_style("", true, false, 0.5, true), "");
    // The given style already ends in a semicolon and the fill brings its own separator, which
    // gives two in a row. CSS accepts the empty declaration between them.
    EXPECT_EQ(row_style("--end-index: 3;", false, false, 0.5, true), "--end-index: 3;; --fill: 0");
    EXPECT_EQ(row_style("", false, false, 0.5, true), "--fill: 0") << "drops the fill the page wrote";
    EXPECT_EQ(row_style("", false, false, 0.5, false), "") << "a row that never played has no fill to drop";
    EXPECT_EQ(row_style("--end-index: 3;", false, false, 0.5, false), "--end-index: 3;");
}

TEST(RowParts, FillDataOnlyWhilePlayingAndNotSeeked) {
    RowPlaybackView view;
    view.active = true;
    view.fill = {1'700'000'000'123, 90'000};
    // Both values are plain decimal milliseconds as text. They are empty together, both while the
    // row is seeked and when it is not active, even though the view still holds a fill.
    EXPECT_EQ(row_fill_data(view, false), (RowFillData{"1700000000123", "90000"}));
    EXPECT_EQ(row_fill_data(view, true), RowFillData{});
    view.active = false;
    EXPECT_EQ(row_fill_data(view, false), RowFillData{});
}

TEST(RowParts, TimeLabels) {
    RowPlaybackView idle;
    idle.length = core::Duration::from_secs(90);
    RowPlaybackView live = idle;
    live.active = true;
    // The fractions of a second are cut off and not rounded: 30.9 s shows as 30 and 59.1 s as 59.
    // The two labels can therefore add up to 89 on a cue of 90 s.
    live.elapsed = core::Duration::from_millis(30'900);
    live.remaining = core::Duration::from_millis(59'100);
    // The header flag comes first. The titles appear even though the row is live and a seek is
    // going on.
    EXPECT_EQ(time_labels(true, live, true, 0.5), (TimeLabels{"Elapsed", "Remaining"}));
    EXPECT_EQ(time_labels(false, idle, false, 0), TimeLabels{});
    EXPECT_EQ(time_labels(false, live, false, 0), (TimeLabels{"00:00:30", "-00:00:59"}));
    // Seeking shows the sought position also on an idle row, and wins over the live times.
    EXPECT_EQ(time_labels(false, idle, true, 0.5), (TimeLabels{"00:00:45", "-00:00:45"}));
    EXPECT_EQ(time_labels(false, live, true, 1), (TimeLabels{"00:01:30", "-00:00:00"}));
    // The elapsed time is not limited: 1.5 * 90 s = 135 s, or 00:02:15. The remaining time would
    // be -45 s and is held at zero.
    EXPECT_EQ(time_labels(false, live, true, 1.5), (TimeLabels{"00:02:15", "-00:00:00"})) << "never below zero";
}

TEST(RowParts, SeekPositionAndBar) {
    // The first pair of arguments is the list's seek and its fraction, the second is the armed
    // state and the hover fraction. The list's seek wins, and a hover counts only while armed and
    // with a known position.
    EXPECT_EQ(seek_position(true, 0.25, false, 0.75), 0.25) << "the list's position while seeked";
    EXPECT_EQ(seek_position(false, 0.25, true, 0.75), 0.75);
    EXPECT_EQ(seek_position(false, 0.25, false, 0.75), std::nullopt) << "hovering without the modifier";
    EXPECT_EQ(seek_position(false, 0.25, true, std::nullopt), std::nullopt);
    EXPECT_EQ(seek_bar_style(0.25), "left: 25%;");
    EXPECT_EQ(seek_bar_style(1), "left: 100%;");
    EXPECT_EQ(seek_bar_style(0.125), "left: 12.5%;");
}

TEST(RowParts, HoverFraction) {
    EXPECT_EQ(hover_fraction_at(200, 100, 400), 0.25);
    // The raw values are (-5000 - 100) / 400 = -12.75 and, on the next line, (5000 - 100) / 400 =
    // 12.25. They are held to the range from 0 to 1.
    EXPECT_EQ(hover_fraction_at(-5000, 100, 400), 0.0) << "far left";
    EXPECT_EQ(hover_fraction_at(5000, 100, 400), 1.0) << "far right";
    // A width of 0 gives no value and not 0, so the caller can tell "not measured" from "at the
    // left edge" and no division by zero takes place.
    EXPECT_EQ(hover_fraction_at(200, 100, 0), std::nullopt) << "unmeasured: keep the last one";
}

TEST(RowParts, GroupBadge) {
    const std::vector<GroupEntry> groups{{"g1", "Band", 3}, {"g2", "Choir", 7}};
    // The number is the colour stored in the matching entry, 7. A group id that is not in the list
    // gives the same class as an empty one.
    EXPECT_EQ(group_badge_class(groups, "g2", false), "group-badge group-color-7 ");
    EXPECT_EQ(group_badge_class(groups, "gone", false), "group-badge none ");
    EXPECT_EQ(group_badge_class(groups, "", false), "group-badge none ");
    EXPECT_EQ(group_badge_class({}, "", true), "group-badge none spacer");
}

TEST(RowParts, NameLabel) {
    // The marquee needs a main list row with a record. The slot for the padding stays as a blank
    // when unused, which explains the two blanks before "marquee".
    EXPECT_EQ(name_class(ListKind::Main, true, true), "label fill nowrap-elipsis  marquee");
    EXPECT_EQ(name_class(ListKind::Main, true, false), "label fill nowrap-elipsis  ") << "the header row";
    EXPECT_EQ(name_class(ListKind::Strip, true, true), "label fill nowrap-elipsis  ");
    EXPECT_EQ(name_class(ListKind::Panel, false, true), "label fill nowrap-elipsis padding-left ");
    EXPECT_EQ(char_count("\xC3\x91" "and\xC3\xBA"), 5u) << "two letters of two bytes";
    // The note sign is a single character of four bytes, so with the exclamation mark the count is
    // 2 for five bytes.
    EXPECT_EQ(char_count("\xF0\x9F\x8E\xB5!"), 2u);
    EXPECT_EQ(number_text(0), "000");
    EXPECT_EQ(number_text(7), "007");
    // Three digits are the least width, not a limit, so longer numbers are kept whole.
    EXPECT_EQ(number_text(1234), "1234");
}

TEST(RowParts, MenuTargetsAndEntries) {
    // The selection is deliberately unsorted. A click on a member returns it as it is, and a click
    // elsewhere returns the clicked index alone.
    const std::vector<std::size_t> selection{4, 1, 9};
    EXPECT_EQ(selection_for_click(selection, 1), selection) << "the whole selection, in its order";
    EXPECT_EQ(selection_for_click(selection, 2), std::vector<std::size_t>{2});
    EXPECT_EQ(selection_for_click({}, 0), std::vector<std::size_t>{0});

    // The first flag is finished and the second is pinned.
    const TargetFlags pinned{false, true}, plain{false, false}, finished{true, false};
    // The entries are finish, unfinish, pin and unpin. An entry is offered when at least one
    // target would change through it: neither target is finished, so only finish appears, while
    // one pinned and one unpinned target bring both pin and unpin.
    EXPECT_EQ(flag_entries(std::vector{pinned, plain}), (FlagEntries{true, false, true, true}));
    EXPECT_EQ(flag_entries(std::vector{finished, finished}), (FlagEntries{false, true, true, false}));
    EXPECT_EQ(flag_entries({}), FlagEntries{}) << "no target that still exists";
}
