// The cue pick list on the test renderer: what its rows and title row show, row clicks with and
// without Shift (the anchor, ranges that never unpick), Select all and Select Group replacing the
// parent's set, and values the group choice ignores.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../../shared-ui/tests/support/fed_page.hpp"
#include "components/dropdown/dropdown.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/test_renderer.hpp"
#include "ui/components/import_dialogs/cue_pick_list.hpp"

#include "support/dom_text.hpp"

namespace {

namespace pick = tolvane::ui::components::import_dialogs;
namespace sc = shared_ui::components;
using Node = reactive::TestDom::Node;

// A missing attribute reads as empty text, so callers can search or compare the result without a
// null check; a missing and an empty attribute look the same here.
std::string attr(const Node& n, std::string_view name) {
    const std::string* value = n.attribute(name);
    return value ? *value : std::string();
}
using test_support::text_of;

// Ids and names count from 0 but cue numbers from 1, so row 1 is id "c1", named "Cue 1" and shown
// as "002". Every length is one minute.
std::vector<pick::PickRow> rows(std::size_t count) {
    std::vector<pick::PickRow> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({fmt::format("c{}", i), fmt::format("Cue {}", i), core::Duration::from_secs(60),
                       static_cast<std::uint32_t>(i + 1)});
    return out;
}

// Plays the parent of one mounted list: `picked` is the signal handed to the component, so tests
// can read and change the set from outside. `r` is declared last and is therefore destroyed first,
// while the signals and page it was given still exist.
struct PickList {
    reactive::Signal<pick::PickedCueIds> picked;
    sc::DropdownSignal dropdown;
    std::shared_ptr<shared_ui::testing::FedPage> page = std::make_shared<shared_ui::testing::FedPage>();
    std::optional<reactive::TestRenderer> r;

    explicit PickList(std::vector<pick::PickRow> cues, std::vector<pick::PickGroup> groups = {},
                      pick::PickedCueIds initial = {})
        : picked(std::move(initial)) {
        r.emplace(reactive::component(pick::cue_pick_list,
                                      pick::CuePickListProps{std::move(cues), std::move(groups), picked}),
                  [this](reactive::VirtualDom& d) {
                      // Sharing this signal as root context is what lets choose_group read the
                      // opened dropdown back out of it.
                      d.provide_root_context(dropdown);
                      d.provide_root_context(reactive::DocumentHandle(page));
                  });
        r->render();
    }

    // The picked ids in order, "-" for none.
    std::string set() const {
        // Sorting makes the expected text independent of the container's own order. The order is
        // textual, so "c10" would come before "c2"; lists of up to ten rows read in row order.
        const std::set<std::string> sorted(picked.peek().begin(), picked.peek().end());
        return sorted.empty() ? std::string("-") : fmt::format("{}", fmt::join(sorted, " "));
    }
    // The rows' three cells and their mark, one text per row.
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (const Node* row : r->dom().query_all(".cue-row")) {
            // Placeholder rows carry the cue-row class too. Skipping them here and in click()
            // keeps the positions of both in step.
            if (attr(*row, "class").find("placeholder") != std::string::npos) continue;
            std::vector<std::string> cells;
            for (const Node* c : row->children) cells.push_back(text_of(*c));
            // The mark needs the complete class text to match, so a row with one more class would
            // count as unpicked. An empty length cell still leaves its separator, as in
            // "042|Forty-two| *".
            out.push_back(fmt::format("{}{}", fmt::join(cells, "|"),
                                      attr(*row, "class") == "cue-row horizontal multi-selected" ? " *" : ""));
        }
        return out;
    }
    // `row` counts the rows without placeholders, and a position past the end throws from at().
    // The nodes are looked up anew on every call because the previous render may have changed
    // them.
    void click(std::size_t row, bool shift = false, bool ctrl = false) {
        std::vector<const Node*> all;
        for (const Node* n : r->dom().query_all(".cue-row"))
            if (attr(*n, "class").find("placeholder") == std::string::npos) all.push_back(n);
        reactive::MouseData mouse;
        mouse.shift_key = shift;
        mouse.ctrl_key = ctrl;
        r->dispatch(all.at(row)->id, "click", mouse);
        r->render();
    }
    const Node& select_all() {
        for (const Node* b : r->dom().query_all("button"))
            if (text_of(*b) == "Select all") return *b;
        // The function returns a reference, so there is no null to hand back, and gtest's ASSERT
        // macros work only in functions returning void.
        throw std::logic_error("no Select all");
    }
    void press_select_all() {
        r->dispatch(select_all().id, "click");
        r->render();
    }
    // Opens "Select Group" as the page would and picks the option of `value`.
    void choose_group(const std::string& value) {
        const Node* box = r->dom().query(".dropdown-container");
        ASSERT_NE(box, nullptr);
        // Gives the box a place and size on the test page before the click, for the list to be
        // positioned against.
        r->page().rects[box->id] = {100, 100, 120, 30};
        // Remembers how many scripts have run so far, so that the loop below answers just those
        // that this opening adds.
        const std::size_t before = page->evaluations.size();
        for (const Node* b : r->dom().query_all("button"))
            if (text_of(*b).find("Select Group") != std::string::npos) r->dispatch(b->id, "click");
        r->render();
        // The script asking for the window size gets 1000 by 800 as its reply, and the render
        // after it lets the list open with that answer.
        for (std::size_t i = before; i < page->evaluations.size(); ++i)
            if (page->evaluations[i].script.find("innerWidth") != std::string::npos)
                (void)page->evaluations[i].to_app.send("[1000, 800]");
        r->render();
        // This is a copy, so its callback can still be called after the signal is cleared on the
        // way to closing the list.
        const auto open = dropdown.peek();
        ASSERT_TRUE(open.has_value()) << "the list did not open";
        dropdown.write(std::nullopt);
        // Calling the handler directly lets a test send values that the list never offers, such as
        // "x" or "-1".
        open->on_select(sc::DropdownOption{value, value});
        r->render();
    }
};

TEST(CuePickList, RowsShowPaddedNumbersAndLengthsAndTheTitleRowFollowsTheGroups) {
    // The lengths are edge cases: 0.4 s is not zero and shows as 00:00:00, 3725 s is 1 h 2 min 5
    // s, and 360000 s is 100 hours, where the hours grow to three digits and the .999 fraction is
    // cut, not rounded up.
    std::vector<pick::PickRow> cues = {
        {"a", "Five", core::Duration{0, 400'000'000}, 5},
        {"b", "Forty-two", core::Duration{}, 42},
        {"c", "Long", core::Duration::from_secs(3725), 1234},
        {"d", "Very long", core::Duration{360000, 999'999'999}, 0},
    };
    PickList list(cues, {}, {"b", "elsewhere"});
    EXPECT_EQ(list.shown(), (std::vector<std::string>{"005|Five|00:00:00", "042|Forty-two| *",
                                                      "1234|Long|01:02:05", "000|Very long|100:00:00"}));
    // A zero length leaves its cell empty: no text node at all.
    EXPECT_EQ(list.r->dom().query_all(".label.timestamp").at(2)->children.size(), 0u);
    EXPECT_EQ(attr(*list.r->dom().query(".import-column-title"), "class"), "horizontal end import-column-title");
    EXPECT_EQ(list.r->dom().query(".dropdown-container"), nullptr);
    // Four rows have three gaps, so no separator follows the last row.
    EXPECT_EQ(list.r->dom().query_all(".cue-row-separator").size(), 3u);
    EXPECT_EQ(text_of(*list.r->dom().query(".cue-list-header")), "#NameLength");

    PickList grouped(cues, {{"Band", {"a"}}});
    EXPECT_EQ(attr(*grouped.r->dom().query(".import-column-title"), "class"),
              "horizontal space-between import-column-title");
    EXPECT_NE(grouped.r->dom().query(".dropdown-container"), nullptr);
}

TEST(CuePickList, ClicksToggleAndShiftAddsTheRangeFromTheAnchorWithoutUnpicking) {
    PickList list(rows(10), {}, {"c0"});
    list.click(7);
    EXPECT_EQ(list.set(), "c0 c7");
    list.click(3, /*shift=*/true);
    EXPECT_EQ(list.set(), "c0 c3 c4 c5 c6 c7") << "the range from the anchor, earlier picks kept";
    list.click(5, /*shift=*/true);
    EXPECT_EQ(list.set(), "c0 c3 c4 c5 c6 c7") << "Shift never unpicks; the anchor stayed at 7";
    list.click(5);
    EXPECT_EQ(list.set(), "c0 c3 c4 c6 c7");
    // The range runs from 5 to 9 and includes its anchor, so c5 returns although the click before
    // had unpicked it. An anchor still at 7 would have left c5 out.
    list.click(9, /*shift=*/true);
    EXPECT_EQ(list.set(), "c0 c3 c4 c5 c6 c7 c8 c9") << "the plain click moved the anchor to 5";
    list.click(1, /*shift=*/false, /*ctrl=*/true);
    EXPECT_EQ(list.set(), "c0 c1 c3 c4 c5 c6 c7 c8 c9") << "Control-click is a plain click";
    EXPECT_EQ(list.shown().at(1), "002|Cue 1|00:01:00 *");

    PickList fresh(rows(4));
    fresh.click(2, /*shift=*/true);
    EXPECT_EQ(fresh.set(), "c2") << "Shift with no anchor toggles";
    // The Shift-click on row 2 had no anchor to use but became one, hence the range 0 to 2 here.
    fresh.click(0, /*shift=*/true);
    EXPECT_EQ(fresh.set(), "c0 c1 c2");
}

TEST(CuePickList, RowsSharingAnIdArePickedTogetherAndARangeStartsAtTheFirst) {
    std::vector<pick::PickRow> cues = rows(5);
    // Rows 1 and 3 now share the id "c1", so a click on either changes the same entry of the set
    // and marks both.
    cues[3].id = "c1";
    PickList list(cues);
    list.click(3);
    EXPECT_EQ(list.set(), "c1");
    const auto shown = list.shown();
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const std::string& s) { return s.ends_with(" *"); }), 2);
    // A range counted from the clicked row 3 would give just c1 and c4; c2 is in the set because
    // the anchor resolves to row 1.
    list.click(4, /*shift=*/true);
    EXPECT_EQ(list.set(), "c1 c2 c4") << "from the anchor's first row (1) to 4";
}

TEST(CuePickList, SelectAllReplacesTheSetOrEmptiesItWhenEveryRowIsPicked) {
    PickList list(rows(3), {}, {"c1", "foreign"});
    EXPECT_EQ(attr(list.select_all(), "class").find("toggled"), std::string::npos);
    list.press_select_all();
    EXPECT_EQ(list.set(), "c0 c1 c2") << "ids of no row are dropped";
    EXPECT_NE(attr(list.select_all(), "class").find("toggled"), std::string::npos);
    // The set now holds four ids for three rows, so comparing sizes would wrongly report that not
    // every row is picked.
    list.picked.update([](pick::PickedCueIds& s) { s.insert("foreign"); });
    list.r->render();
    EXPECT_NE(attr(list.select_all(), "class").find("toggled"), std::string::npos) << "foreign ids don't count";
    list.press_select_all();
    EXPECT_EQ(list.set(), "-") << "all picked: cleared, foreign ids too";

    // With no rows, "every row is picked" would hold trivially, yet the button must not look
    // toggled. Pressing it still drops the foreign id.
    PickList empty({}, {}, {"foreign"});
    EXPECT_EQ(attr(empty.select_all(), "class").find("toggled"), std::string::npos);
    empty.press_select_all();
    EXPECT_EQ(empty.set(), "-");
}

TEST(CuePickList, SelectGroupReplacesTheSetByTheGroupsMembersAndIgnoresOtherValues) {
    // A group's ids enter the set without being checked against the rows, so "unlisted" stays,
    // unlike the foreign ids that Select all drops.
    const std::vector<pick::PickGroup> groups = {{"Band", {"c0", "c2"}}, {"Other", {"c1", "unlisted"}}, {"Empty", {}}};
    struct Case {
        std::string value;
        std::string set;
    };
    // The value is a group's position, 0 to 2. "2" is the empty group and clears the set, while
    // "3" is one past the end and is ignored. "+1" counts as 1, but "1x" is refused for its
    // trailing letter.
    const Case cases[] = {
        {"0", "c0 c2"}, {"1", "c1 unlisted"}, {"+1", "c1 unlisted"}, {"2", "-"},
        {"3", "c3"},    {"x", "c3"},          {"", "c3"},            {"-1", "c3"}, {"1x", "c3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A fresh list per case starts from c3, which belongs to no group, so an unchanged "c3"
        // can only mean that the value was ignored.
        PickList list(rows(4), groups, {"c3"});
        list.choose_group(c.value);
        EXPECT_EQ(list.set(), c.set);
    }
    // The dropdown keeps its caption and offers each group by position.
    PickList list(rows(4), groups);
    list.choose_group("1");
    bool captioned = false;
    for (const Node* b : list.r->dom().query_all("button")) captioned |= text_of(*b).find("Select Group") != std::string::npos;
    EXPECT_TRUE(captioned);
}

// A parent that gives the list new rows, as a window does when the project changes.
struct Parent {
    reactive::Signal<std::vector<pick::PickRow>> cues;
    reactive::Signal<pick::PickedCueIds> picked;
    friend bool operator==(const Parent&, const Parent&) = default;
};
// Reading `cues` here ties this component to the signal, so a write to it renders the list with
// new rows. `picked` is passed on as the signal itself, which the list writes to.
reactive::Element parent(const Parent& p) {
    return reactive::el("div").child(reactive::component(pick::cue_pick_list,
                                                         pick::CuePickListProps{p.cues.read(), {}, p.picked})).build();
}

TEST(CuePickList, NewRowsShowTheSetAsItIsAndClicksAfterwardsPickTheNewRows) {
    // "c7" has no row among the first three; it waits in the set unmarked until the longer list
    // brings its row.
    Parent p{reactive::Signal<std::vector<pick::PickRow>>(rows(3)), reactive::Signal<pick::PickedCueIds>({"c1", "c7"})};
    reactive::TestRenderer r(reactive::component(parent, p));
    r.render();
    auto marked = [&] {
        std::vector<std::string> out;
        for (const Node* row : r.dom().query_all(".cue-row"))
            if (attr(*row, "class") == "cue-row horizontal multi-selected") out.push_back(text_of(*row->children.at(1)));
        return out;
    };
    EXPECT_EQ(marked(), std::vector<std::string>{"Cue 1"});
    p.cues.write(rows(8));
    r.render();
    EXPECT_EQ(marked(), (std::vector<std::string>{"Cue 1", "Cue 7"}));
    std::vector<const Node*> all;
    for (const Node* n : r.dom().query_all(".cue-row"))
        if (attr(*n, "class").find("placeholder") == std::string::npos) all.push_back(n);
    // Row 5 did not exist at the first render, so this click works only if the handler uses the
    // new rows.
    r.dispatch(all.at(5)->id, "click", reactive::MouseData{});
    r.render();
    EXPECT_EQ(marked(), (std::vector<std::string>{"Cue 1", "Cue 5", "Cue 7"}));
    EXPECT_TRUE(p.picked.peek().contains("c5"));
}

}  // namespace
