// The Outputs page's row selection: clamping, the scroll script sent to the window's page, range
// selection by id, moves that end the range, and the end of a confirmed deletion.
#include "ui/components/outputs/output_selection.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "reactive/mounted_element.hpp"
#include "reactive/scope.hpp"
#include "state/state_harness.hpp"
#include "ui/components/rows/row_scroll.hpp"

namespace {

using namespace state_test;
namespace outputs = tolvane::ui::components::outputs;
namespace rows = tolvane::ui::components::rows;

// The harness is declared before the scope because window is built from h.executor; members are
// destroyed in reverse order, so the scope also goes before the executor.
struct OutputSelection : ::testing::Test {
    Harness h;
    std::shared_ptr<RecordingDocument> page = std::make_shared<RecordingDocument>();
    reactive::Scope window{h.executor};
    outputs::CurrentRow current{0};
    outputs::SelectedIds selected;

    // The recording document is what code run inside this scope finds as its DocumentHandle, so
    // scroll scripts end up in page->scripts.
    OutputSelection() { window.provide_context<reactive::DocumentHandle>(page); }
    AppStore& store() { return *h.store; }
    // Replaces the whole list. The id is set again after new_output so that each row has exactly
    // the id the test compares with.
    void set_ids(std::initializer_list<const char*> ids) {
        store().project().update([&](tolvane::engine::project::Project& p) {
            p.outputs.clear();
            for (const char* id : ids) {
                p.outputs.push_back(tolvane::engine::new_output(id));
                p.outputs.back().id = id;
            }
        });
    }
    // Calls that scroll need the window's scope entered, since the document is provided there; the
    // range and move tests call their functions without it.
    template <class F>
    void in_window(F&& f) {
        window.enter(std::forward<F>(f));
    }
    std::string scrolled_to(std::string_view id) { return rows::row_scroll_script(id); }
};

TEST(OutputRows, ClampIntoTheList) {
    // A count of 0 also gives row 0, although no such row exists, so a caller can't take the
    // result as proof that there is a row.
    const std::tuple<std::int32_t, std::size_t, std::uint64_t> cases[] = {
        {-1, 5, 0},
        {5, 5, 4},
        {3, 0, 0},
        {2, 5, 2},
        {std::numeric_limits<std::int32_t>::min(), 5, 0},
        {std::numeric_limits<std::int32_t>::max(), 5, 4},
        {0, 1, 0},
    };
    for (const auto& [index, count, row] : cases)
        EXPECT_EQ(outputs::clamp_row_index(index, count), row) << index << " of " << count;
}

TEST_F(OutputSelection, SelectingARowClampsItAndScrollsItIntoView) {
    set_ids({"A", "B", "C"});
    selected.write({"A", "B"});
    // Index 3 of three rows clamps to 2, which is C; below, -1 clamps to 0, which is A. The
    // scripts are expected in that order.
    in_window([&] { outputs::select_output_row(store(), 3, current); });
    EXPECT_EQ(current.peek(), 2u) << "ArrowDown on the last row keeps it";
    in_window([&] { outputs::select_output_row(store(), -1, current); });
    EXPECT_EQ(current.peek(), 0u);
    EXPECT_EQ(page->scripts, (std::vector<std::string>{scrolled_to("C"), scrolled_to("A")}));
    EXPECT_EQ(selected.peek().size(), 2u) << "the range is left to the caller";

    set_ids({});
    // A current row left over from a longer list is reset to 0 even though there is nothing to
    // select.
    current.write(4);
    in_window([&] { outputs::select_output_row(store(), 1, current); });
    EXPECT_EQ(current.peek(), 0u);
    EXPECT_EQ(page->scripts.size(), 2u) << "an empty list scrolls nothing";
}

TEST_F(OutputSelection, ShiftClickSelectsTheRangeInListOrderAndAPlainClickEndsIt) {
    set_ids({"A", "B", "C", "D", "E", "F"});
    current.write(2);
    // The current row is the fixed end of the range: from row 2 to row 5 gives C to F. It stays at
    // 2, so the next Shift click draws a new range from C and doesn't extend the old one.
    outputs::select_output_range(store(), 5, true, current, selected);
    EXPECT_EQ(selected.peek(), (std::vector<std::string>{"C", "D", "E", "F"}));
    EXPECT_EQ(current.peek(), 2u);
    outputs::select_output_range(store(), 0, true, current, selected);
    EXPECT_EQ(selected.peek(), (std::vector<std::string>{"A", "B", "C"})) << "drawn upwards, still top to bottom";
    outputs::select_output_range(store(), 2, true, current, selected);
    EXPECT_EQ(selected.peek(), (std::vector<std::string>{"C"}));
    current.write(4);
    outputs::select_output_range(store(), 9, true, current, selected);
    EXPECT_EQ(selected.peek(), (std::vector<std::string>{"E", "F"})) << "rows past the end are left out";

    outputs::select_output_range(store(), 7, false, current, selected);
    EXPECT_TRUE(selected.peek().empty());
    EXPECT_EQ(current.peek(), 7u) << "not compared with the list";
}

TEST_F(OutputSelection, AMoveEndsTheRangeAndKeepsTheCurrentNumber) {
    set_ids({"A", "B", "C", "D"});
    current.write(1);
    selected.write({"A", "B"});
    // The list becomes B, C, A, D. The current row keeps its number and not its output: row 1 was
    // B and is now C.
    outputs::move_output_row(store(), 0, 2, selected);
    EXPECT_TRUE(selected.peek().empty());
    EXPECT_EQ(current.peek(), 1u);
    EXPECT_EQ(store().peek().project.outputs[2].id, "A");
    selected.write({"A"});
    outputs::move_output_row(store(), 1, 4, selected);
    EXPECT_TRUE(selected.peek().empty()) << "even a move that changes nothing";
}

TEST_F(OutputSelection, AConfirmedDeletionEndsTheRangeAndShowsTheRowThatTookTheCurrentPlace) {
    set_ids({"A", "B", "C", "D", "E", "F"});
    current.write(5);
    selected.write({"C", "F"});
    const auto finish = outputs::delete_outputs_action(current, selected);
    // The action removes the outputs itself, as nothing else here changes the list. Without C and
    // F it is A, B, D, E, and the first deleted row, 2, now holds D.
    in_window([&] { finish(store(), {"C", "F"}, {2, 5}); });
    EXPECT_TRUE(selected.peek().empty());
    EXPECT_EQ(current.peek(), 2u);
    EXPECT_EQ(page->scripts, (std::vector<std::string>{scrolled_to("D")}));

    current.write(3);
    // This starts from the four outputs left above. Removing D and E leaves A and B, so the first
    // deleted row, 2, is clamped to 1.
    in_window([&] { finish(store(), {"D", "E"}, {2, 3}); });
    EXPECT_EQ(current.peek(), 1u) << "clamped to the new last row";
}

TEST_F(OutputSelection, TheDeleteQuestionActsOnlyOnConfirmAndOnTheRowsItAskedAbout) {
    reactive::Store<AlertStore> alerts;
    const auto alert = alerts.lens();
    set_ids({"A", "B", "C", "D"});
    current.write(3);
    selected.write({"B", "D"});
    // The question runs as a task on the harness executor. One settle brings it to the open alert,
    // and a second one after the answer lets it finish.
    const auto ask = [&](std::vector<std::uint64_t> selection_rows, std::uint64_t row) {
        return h.executor.spawn(confirm_delete_outputs(store(), alert, std::move(selection_rows), row,
                                                       outputs::delete_outputs_action(current, selected)));
    };

    auto cancelled = ask({1, 3}, 3);
    h.settle();
    EXPECT_EQ(alert.peek().message, "Are you sure you want to delete 2 outputs?");
    alert_respond(alert, AlertChoice::Cancel);
    h.settle();
    EXPECT_EQ(store().peek().project.outputs.size(), 4u);
    EXPECT_EQ(selected.peek().size(), 2u) << "declining keeps the selection";

    auto confirmed = ask({1, 3}, 3);
    h.settle();
    alert_respond(alert, AlertChoice::Confirm);
    h.settle();
    // This refers to the store's own list and isn't a copy, so the checks after the next deletion
    // read the new contents through it.
    const auto& left = store().peek().project.outputs;
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].id, "A");
    EXPECT_EQ(left[1].id, "C");
    EXPECT_TRUE(selected.peek().empty());
    EXPECT_EQ(current.peek(), 1u) << "the first deleted row, clamped";

    // A row outside the selection goes alone, and the selection is emptied all the same.
    selected.write({"A"});
    // Row 1 is C in the list A, C, and the selection holds only row 0, so C is deleted and the
    // selected A stays.
    auto alone = ask({0}, 1);
    h.settle();
    EXPECT_EQ(alert.peek().title, "Delete Output");
    alert_respond(alert, AlertChoice::Confirm);
    h.settle();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, "A");
    EXPECT_TRUE(selected.peek().empty());
    EXPECT_TRUE(cancelled.is_finished() && confirmed.is_finished() && alone.is_finished());
}

}  // namespace
