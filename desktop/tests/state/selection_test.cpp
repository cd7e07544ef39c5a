/*
 * Checks how the selected cue, the multiple selection and the active group move together in the
 * store. Each test fills a Harness with cues from grouped, calls the selection functions, and
 * peeks at the resulting indices. These are positions in the whole cue list, even while a group is
 * active, so reordering has to rewrite them.
 */
#include <gtest/gtest.h>

#include "engine/state/selection.hpp"
#include "state_harness.hpp"

namespace state_test {
namespace {

// Ids number the cues by position, c0, c1 and so on, so a later order can be read back from them.
std::vector<Cue> grouped(std::initializer_list<const char*> groups) {
    std::vector<Cue> cues;
    int i = 0;
    for (const char* g : groups) cues.push_back(make_cue("c" + std::to_string(i++), g));
    return cues;
}

// A space follows each id, the last included, so expected orders must end with one.
std::string ids(AppStore& store) {
    std::string out;
    for (const auto& c : store.peek().project.cues) out += c.id + " ";
    return out;
}

TEST(Selection, SelectCueAtClampsAndEmptiesTheMultipleSelection) {
    Harness h;
    h.set_cues(grouped({"", "", "", "", ""}));
    // Among five cues, -3 clamps to 0 and 99 to 4. With no cues at all, the index falls back to 0.
    for (auto [index, expected] : {std::pair<std::int64_t, std::uint64_t>{-3, 0}, {99, 4}, {2, 2}}) {
        (*h).multi_selection().write({1, 3});
        select_cue_at(*h, index, false);
        EXPECT_EQ((*h).peek().selected_index, expected) << index;
        EXPECT_TRUE((*h).peek().multi_selection.empty());
    }
    h.set_cues({});
    select_cue_at(*h, 3, true);
    EXPECT_EQ((*h).peek().selected_index, 0u);
}

// Group A holds indices 0, 2 and 3, so steps jump over 1 and stay put at either end.
TEST(Selection, MoveSelectionStaysInTheActiveGroupAndNeverWraps) {
    Harness h;
    h.set_cues(grouped({"A", "B", "A", "A"}));
    (*h).active_group().write("A");
    std::vector<std::uint64_t> seen;
    for (int step : {+1, +1, +1, -1, -1, -1}) {
        move_selection(*h, step);
        seen.push_back((*h).peek().selected_index);
    }
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{2, 3, 3, 2, 0, 0}));
    (*h).active_group().write("");
    select_cue_at(*h, 3, false);
    move_selection(*h, +1);
    EXPECT_EQ((*h).peek().selected_index, 3u);
}

TEST(Selection, GroupTabsRowsAndVisibility) {
    Harness h;
    h.set_cues(grouped({"A", "B", "A", "A"}));
    select_cue_at(*h, 2, false);
    select_group(*h, "B");
    EXPECT_EQ((*h).peek().selected_index, 1u);
    // Cue 3 is already in A, so opening that tab keeps it instead of jumping to the group's first
    // cue.
    select_cue_at(*h, 3, false);
    select_group(*h, "A");
    EXPECT_EQ((*h).peek().selected_index, 3u);
    // A's rows are cues 0, 2 and 3, which puts cue 3 on row 2.
    EXPECT_EQ(visible_row_index(*h, 3), 2u);
    EXPECT_TRUE(selection_visible(*h));
    (*h).settings().update([](auto& s) { s.pad_view = true; });
    EXPECT_FALSE(selection_visible(*h));

    (*h).multi_selection().write({7, 4, 2});
    // An index inside the multiple selection stands for all of it, in stored order; one outside
    // stands for itself.
    EXPECT_EQ(effective_selection(*h, 4), (std::vector<std::uint64_t>{7, 4, 2}));
    EXPECT_EQ(effective_selection(*h, 5), (std::vector<std::uint64_t>{5}));
}

TEST(Selection, RevealScrollsOnlyCuesWithoutText) {
    Harness h;
    auto cues = grouped({"", "", ""});
    cues[2].text = "<p>words</p>";
    h.set_cues(cues);
    select_cue_at(*h, 1, true);
    EXPECT_FALSE((*h).peek().scroll_after_text_fit);
    // Asserted, since the next lines index the first script and its arguments.
    ASSERT_EQ(h.main_window->page.scripts.size(), 1u);
    EXPECT_EQ(h.main_window->page.scripts[0], reveal_row_script());
    EXPECT_NE(h.main_window->page.arguments[0].find(R"("row":1,)"), std::string::npos);
    select_cue_at(*h, 2, true);
    EXPECT_TRUE((*h).peek().scroll_after_text_fit);
    EXPECT_EQ(h.main_window->page.scripts.size(), 1u) << "the cue-text view scrolls instead";
}

TEST(Selection, MoveCueKeepsTheSelectionOnTheSameCues) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> multi;
        std::uint64_t selected, from, to;
        const char* order;
        std::uint64_t selected_after;
        std::vector<std::uint64_t> multi_after;
    };
    // The moved cues land after the cue at the target: c1 and c2 dropped on 4 follow c4 and become
    // 3 and 4. A target equal to the cue count is refused.
    const Case cases[] = {
        {"single cue down past the selection", {}, 4, 2, 5, "c0 c1 c3 c4 c5 c2 ", 3, {}},
        {"selected block down", {1, 2}, 1, 1, 4, "c0 c3 c4 c1 c2 c5 ", 3, {3, 4}},
        {"past the end changes nothing", {}, 0, 1, 6, "c0 c1 c2 c3 c4 c5 ", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.set_cues(grouped({"", "", "", "", "", ""}));
        (*h).selected_index().write(c.selected);
        (*h).multi_selection().write(c.multi);
        move_cue(*h, c.from, c.to);
        EXPECT_EQ(ids(*h), c.order);
        EXPECT_EQ((*h).peek().selected_index, c.selected_after);
        EXPECT_EQ((*h).peek().multi_selection, c.multi_after);
    }
}

// Ranges run from the selected cue, which stays put. With A active, 1 to 9 is cut to the list's
// end and keeps 2 and 4, leaving out the starting cue itself because it is in B.
TEST(Selection, RangeSelectionFollowsTheActiveGroup) {
    Harness h;
    h.set_cues(grouped({"A", "B", "A", "B", "A"}));
    select_cue_at(*h, 1, false);
    select_cue_range(*h, 4, true);
    EXPECT_EQ((*h).peek().multi_selection, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ((*h).peek().selected_index, 1u);
    (*h).active_group().write("A");
    select_cue_range(*h, 9, true);
    EXPECT_EQ((*h).peek().multi_selection, (std::vector<std::uint64_t>{2, 4}));
    // A group without cues empties the multiple selection but leaves the selected cue alone.
    select_group_cues(*h, std::string("C"));
    EXPECT_TRUE((*h).peek().multi_selection.empty());
    EXPECT_EQ((*h).peek().selected_index, 1u);
    select_group_cues(*h, std::string("B"));
    EXPECT_EQ((*h).peek().multi_selection, (std::vector<std::uint64_t>{1, 3}));
}

}  // namespace
}  // namespace state_test
