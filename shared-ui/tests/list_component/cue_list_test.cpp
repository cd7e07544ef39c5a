// The list component on the test renderer: which rows are in the page for a scroll position and a
// measured row, their keys, the drag as the rows and the list show it, and what reaches the owner
// through real element events and the window input bridge's messages (clicks, reorders, seeks,
// dropped files, the menu's paste).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "components/cue_list/cue_list.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/store.hpp"
#include "reactive/test_renderer.hpp"

#include "support/fed_page.hpp"
#include "support/row_fixture.hpp"

namespace {

namespace ui = shared_ui::components;
using shared_ui::testing::FedPage;
using shared_ui::testing::FixtureRecord;
using shared_ui::testing::FixtureRows;
using Props = ui::CueListProps<FixtureRows>;

// The props go through a signal so that change() can edit them after mounting; host() reads the
// signal while it renders and passes the new value on to the list.
struct HostProps {
    reactive::Signal<Props> list;
    bool operator==(const HostProps&) const = default;
};

reactive::Element host(const HostProps& props) {
    return reactive::el("main").child(reactive::component(ui::cue_list<FixtureRows>, props.list.read())).build();
}

// Client and page coordinates are given the same values, as on a page that is not scrolled, so a
// test need not care which pair a handler reads.
reactive::MouseData mouse_at(double page_x, double page_y, bool shift = false) {
    return {{.client_x = page_x, .client_y = page_y, .page_x = page_x, .page_y = page_y, .shift_key = shift}};
}

// Ids of "#{id}"-style selectors need no escaping here: record ids are "cue-{n}" or letters.
struct ListHarness {
    // Declaration order matters here: members are built in this order, and the constructor's call
    // of props_for() already takes a lens of the records, so they must come before host_props.
    reactive::Store<std::vector<FixtureRecord>> records;
    std::vector<std::string> reports;  // what reached the owner, in order
    std::shared_ptr<FedPage> page = std::make_shared<FedPage>();
    // The callbacks inside these props hold this harness's address, so a harness has to stay where
    // it was built; the tests keep each one as a local variable.
    HostProps host_props;
    // Declared last, so it is destroyed first: the mounted tree goes while the records, the
    // reports and the props it was given still exist.
    std::unique_ptr<reactive::TestRenderer> r;

    explicit ListHarness(std::vector<FixtureRecord> initial, ui::ListKind kind = ui::ListKind::Main)
        : records(std::move(initial)), host_props{reactive::Signal<Props>(props_for(kind))} {
        r = std::make_unique<reactive::TestRenderer>(reactive::component(host, host_props), [this](reactive::VirtualDom& dom) {
            // The list gets its page from this context. Handing in the harness's own FedPage is
            // what lets message() reach the same page later.
            dom.provide_root_context(reactive::DocumentHandle(page));
            dom.provide_root_context(shared_ui::RowPlaybackHandle(std::make_shared<shared_ui::testing::FixturePlayback>()));
        });
    }

    // A main cue list with seeking and its menu, whose reports are written to `reports`.
    Props props_for(ui::ListKind kind) {
        Props props{.items = records.lens()};
        props.list_kind = kind;
        props.seekable = true;
        props.has_menu = true;
        // Each callback turns its arguments into one short line of text, so a test can compare the
        // kind, the values and the order of reports in a single vector. A shift click on row 1
        // gives "click 1 additive".
        props.on_row_click = [this](std::size_t i, bool additive) {
            reports.push_back(fmt::format("click {}{}", i, additive ? " additive" : ""));
        };
        props.on_reorder = [this](std::size_t from, std::size_t to) { reports.push_back(fmt::format("reorder {} {}", from, to)); };
        props.on_seek = [this](std::size_t i, double f) { reports.push_back(fmt::format("seek {} {}", i, f)); };
        // An absent index is written as "none", which keeps it apart from record 0: a drop on an
        // empty list reads "drop /a.wav none", one before the first record "drop /c.wav 0".
        props.on_file_drop = [this](std::vector<std::string> paths, std::optional<std::size_t> at) {
            reports.push_back(fmt::format("drop {} {}", fmt::join(paths, ","), at ? std::to_string(*at) : "none"));
        };
        props.on_paste = [this](std::optional<std::size_t> at) {
            reports.push_back(at ? fmt::format("paste {}", *at) : "paste none");
        };
        return props;
    }

    // Edits the current props in place, so whatever the edit does not assign keeps its value from
    // earlier calls. The render afterwards brings the page up to date before the test looks at it.
    void change(const std::function<void(Props&)>& edit) {
        host_props.list.update(edit);
        r->render();
    }

    // The ids of the record rows in the page, in order (not the header, not the ghost).
    std::vector<std::string> row_ids() const {
        std::vector<std::string> ids;
        for (const auto* n : r->dom().query_all(".cue-row")) {
            // The ghost of a dragged row is a .cue-row too, so it is told apart by its class.
            // Without this check a running drag would add one more id.
            const std::string* id = n->attribute("id");
            const std::string* cls = n->attribute("class");
            if (id && !id->empty() && cls && cls->find("ghost") == std::string::npos) ids.push_back(*id);
        }
        return ids;
    }
    // Looks at the first match only. "(none)" stands for a missing element as well as a missing
    // attribute, while an attribute that is present but empty comes back as an empty string.
    std::string attribute(std::string_view selector, const char* name) const {
        const auto* n = r->dom().query(selector);
        const std::string* value = n ? n->attribute(name) : nullptr;
        return value ? *value : "(none)";
    }
    // The plain selector finds the upper spacer because it comes first in the document; the lower
    // one needs its extra class. Each holds a count of rows left out, so upper, rows in the page
    // and lower add up to the rows shown.
    std::string spacers() const {
        return attribute(".cue-list-spacer", "style") + " / " + attribute(".cue-list-spacer.bottom", "style");
    }
    std::string class_of(const std::string& id) const { return attribute("#" + id, "class"); }
    // Both sides are padded with spaces so that only whole tokens match: "selected" is not found
    // in "multi-selected". A row that is not in the page has the class text "(none)" and so gives
    // false for each token asked here.
    bool has_class(const std::string& id, std::string_view token) const {
        std::string cls = " " + class_of(id) + " ";
        return cls.find(" " + std::string(token) + " ") != std::string::npos;
    }

    // A client height of 0, the default, leaves the list without visible rows to count, so the
    // window keeps its unmeasured 42 rows.
    void scroll(double top, double client_height = 0) {
        reactive::ScrollData data;
        data.scroll_top = top;
        data.client_height = client_height;
        r->dispatch(".cue-list", "scroll", data);
        r->render();
    }
    // Reports the size of the probe element, from which the list learns its row height. The pitch
    // the tests count with is 3 px more than this height: 47 gives 50, 40 gives 43, 27 gives 30.
    void probe(double width, double height) {
        reactive::ResizeData data;
        data.content_box_size = std::pair{width, height};
        r->dispatch(".cue-list-probe", "resize", data);
        r->render();
    }
    // The scroll element is measured at (x, y) with the given height.
    void measure(double x, double y, double height) {
        // The rectangle must be set before the event: the resize data is empty, so the position
        // and height can only come from the rectangle the list asks for.
        r->set_client_rect(".cue-list", {x, y, 800, height});
        r->dispatch(".cue-list", "resize", reactive::ResizeData{});
        r->render();
    }
    // The primary button goes down on the drag handle of a row.
    void press_handle(const std::string& id, double page_x, double page_y) {
        const std::uint32_t handle = within(id, "touch-drag");
        // An ASSERT leaves only this helper, not the test that called it. It also needs a function
        // returning void, which is why the helpers that assert return nothing.
        ASSERT_NE(handle, 0u) << "no drag handle in " << id;
        r->dispatch(handle, "mousedown", mouse_at(page_x, page_y));
        r->render();
    }
    void enter(const std::string& id, double page_x, double page_y) {
        r->dispatch("#" + id, "mouseenter", mouse_at(page_x, page_y));
        r->render();
    }
    void click(const std::string& id, bool shift = false) {
        r->dispatch("#" + id, "click", mouse_at(1, 1, shift));
        r->render();
    }
    // One message of the window input bridge, as the page script sends it.
    void message(const std::string& json) {
        // The list must already have evaluated its bridge script, since the message is sent into
        // the channel of the first evaluation.
        ASSERT_FALSE(page->evaluations.empty());
        page->evaluations.front().to_app.send(json);
        r->render();
    }

    // The first element inside the row with this id whose class list has `token`.
    std::uint32_t within(const std::string& id, std::string_view token) const {
        const auto* row = r->dom().query("#" + id);
        if (!row) return 0;
        // A depth-first walk with a stack. Children are pushed in reverse so that the first child
        // is popped first, which makes the result the first match in document order. The row's own
        // classes are not looked at, as the walk starts with its children.
        std::vector<const reactive::TestDom::Node*> todo(row->children.rbegin(), row->children.rend());
        while (!todo.empty()) {
            const auto* n = todo.back();
            todo.pop_back();
            if (const std::string* cls = n->attribute("class")) {
                std::string padded = " " + *cls + " ";
                if (padded.find(" " + std::string(token) + " ") != std::string::npos) return n->id;
            }
            todo.insert(todo.end(), n->children.rbegin(), n->children.rend());
        }
        // 0 means that nothing was found, for a missing row as for a missing token; press_handle()
        // relies on it.
        return 0;
    }
};

// Flags for eight records. Records 0, 2, 5 and 7 stay shown, at shown positions 0, 1, 2 and 3, so
// a record's index and its shown position differ from the second row on.
std::vector<std::uint8_t> hide_1_3_4_6() { return {0, 1, 0, 1, 1, 0, 1, 0}; }

// ---- windowing --------------------------------------------------------------------------------

TEST(ListWindowing, RowsInThePageFollowScrollEventsAndTheMeasuredRow) {
    ListHarness list(shared_ui::testing::fixture_records(100));
    auto first_last = [&] {
        auto ids = list.row_ids();
        return ids.empty() ? std::string("none") : fmt::format("{} {}..{}", ids.size(), ids.front(), ids.back());
    };
    // Unmeasured: pitch 53, 16 rows of overscan each side, no visible rows, 10 rows of slack.
    EXPECT_EQ(first_last(), "42 cue-0..cue-41");
    // 42 rows are in the page from row 0, which leaves 100 - 42 = 58 for the lower spacer.
    EXPECT_EQ(list.spacers(), "--rows: 0; / --rows: 58;");
    EXPECT_EQ(list.r->dom().query_all(".cue-row-separator").size(), 41u) << "none after the last row";

    struct Step {
        double offset;
        const char* rows;
        const char* spacers;
    };
    // The first row moves in steps of ten. Offset 1000 is row 18, less 16 is 2, rounded down to 0;
    // 1378 is row 26, less 16 is exactly 10. Offset 5300 would give 80, but only 58 leaves 42 rows
    // before the end. A negative offset and NaN count as the top.
    for (const Step& s : {Step{1000, "42 cue-0..cue-41", "--rows: 0; / --rows: 58;"},
                          Step{1378, "42 cue-10..cue-51", "--rows: 10; / --rows: 48;"},
                          Step{5300, "42 cue-58..cue-99", "--rows: 58; / --rows: 0;"},  // pulled back at the end
                          Step{-40, "42 cue-0..cue-41", "--rows: 0; / --rows: 58;"},
                          Step{std::nan(""), "42 cue-0..cue-41", "--rows: 0; / --rows: 58;"}}) {
        list.scroll(s.offset);
        EXPECT_EQ(first_last(), s.rows) << s.offset;
        EXPECT_EQ(list.spacers(), s.spacers) << s.offset;
    }

    // A scroll element 600 px high shows 12 rows more.
    list.scroll(0, 600);
    // 600 / 53 is 11.3, so 12 visible rows are added to the 42 of an unmeasured list.
    EXPECT_EQ(first_last(), "54 cue-0..cue-53");
}

TEST(ListWindowing, AMeasuredRowMovesTheWindowFromTheStoredScrollOffset) {
    ListHarness list(shared_ui::testing::fixture_records(1000));
    list.scroll(12345);
    // 12345 / 53 is row 232; less 16 that is 216, and the window starts at the ten below it, 210.
    EXPECT_EQ(list.row_ids().front(), "cue-210") << "pitch 53: 232 - 16";
    // The first measurement replaces the assumed pitch but leaves the stored offset alone: 12345 /
    // 50 is row 246, and 246 - 16 is 230.
    list.probe(820, 47);
    EXPECT_EQ(list.row_ids().front(), "cue-230") << "pitch 50: 246 - 16";
    EXPECT_EQ(list.row_ids().size(), 42u) << "16 rows of overscan each side at pitch 50 too";
    // Sizes that are not positive or move by half a pixel or less change nothing.
    for (auto [w, h] : {std::pair{0.0, 0.0}, std::pair{820.4, 47.3}, std::pair{-1.0, 60.0}}) {
        list.probe(w, h);
        EXPECT_EQ(list.row_ids().front(), "cue-230") << w << "x" << h;
    }
    // A new height of a measured row (the interface size changed) keeps row 246 at the top: the
    // offset becomes 246.9 x 43, and 19 rows of overscan: 227.
    list.probe(820, 40);
    // 227 rounded down to a ten. Had the offset stayed at 12345, row 287 would be on top at pitch
    // 43 and the window would start at 260.
    EXPECT_EQ(list.row_ids().front(), "cue-220");
}

TEST(ListWindowing, ANewRowHeightScrollsTheSelectedRowBackToItsPlace) {
    ListHarness list(shared_ui::testing::fixture_records(1000));
    // The selected row decides what is kept in place when the height changes, so it has to be set
    // before the second probe.
    list.change([](auto& p) { p.selected = 250; });
    list.scroll(12'345, 600);
    list.probe(820, 47);  // pitch 50: row 250's top is 155 px into the view
    list.probe(820, 27);  // pitch 30
    // The new position is a request to the page, not only a changed window, so it is read from
    // what the test page recorded for the scroll element.
    const auto& offsets = list.r->page().scroll_offsets;
    const auto scrolled = offsets.find(list.r->id_of(".cue-list"));
    ASSERT_NE(scrolled, offsets.end()) << "the list asked the page for no scroll";
    // Row 250 starts at 250 x 30 = 7500 px at the new pitch. For it to stay 155 px below the top
    // of the view, the list must scroll to 7345.
    EXPECT_EQ(scrolled->second, (std::pair{0.0, 250.0 * 30 - 155}));
}

TEST(ListWindowing, MeasuringTheMountedScrollElementSetsTheViewport) {
    ListHarness list(shared_ui::testing::fixture_records(200));
    // Mounted before its rectangle was known: the measurement failed and changed nothing.
    EXPECT_EQ(list.row_ids().size(), 42u);
    // 600 px hold 12 rows at pitch 53, so 42 + 12 = 54 rows are in the page. The later 1060 px are
    // exactly 20 rows, which gives 62.
    list.measure(20, 100, 600);
    EXPECT_EQ(list.row_ids().size(), 54u);
    list.measure(20, 100, 600.8);  // within a pixel
    list.measure(20, 100, 0);      // a hidden list
    EXPECT_EQ(list.row_ids().size(), 54u);
    list.measure(20, 100, 1060);
    EXPECT_EQ(list.row_ids().size(), 62u);
}

// A scroll back finds the rows it took out of the page a window ago, elements and all (a list
// flooded with Next and Previous makes no rows anew); those of scrolls further back are gone.
TEST(ListWindowing, AScrollBackFindsTheRowsItTookOutOfThePage) {
    auto creates = [](const std::vector<std::uint8_t>& batch) {
        auto edits = reactive::decode_edit_batch(batch);
        EXPECT_TRUE(edits.has_value());
        // Counts the elements a batch makes anew. A batch that cannot be decoded gives -1, which
        // fails both the check for 0 and the check for more than 0 below.
        return edits ? std::count_if(edits->begin(), edits->end(),
                                     [](const reactive::Edit& e) { return e.op == reactive::EditOp::create_element; })
                     : -1;
    };
    // Scrolls through windows 50 rows apart (42 rows each, unmeasured), then back to the top.
    struct Back {
        bool same_first_row;
        long made;
    };
    auto far_and_back = [&](int windows) {
        ListHarness list(shared_ui::testing::fixture_records(1000));
        // Element ids tell whether a row was kept: the same record with a different element id
        // means that the row was built again.
        const std::uint32_t first = list.r->id_of("#cue-0");
        // Starts at step 2 because the window for row 50 would be rows 30 to 71 and still share 30
        // to 41 with the first one. Row 100 gives 80 to 121 and row 150 gives 130 to 171, with no
        // row in common.
        for (int step = 2; step < 2 + windows; ++step) list.scroll(step * 50 * 53.0);
        list.scroll(0);
        EXPECT_EQ(list.row_ids().front(), "cue-0");
        // The last batch is that of the scroll back to the top, so elements made on the way out
        // are not counted.
        return Back{list.r->id_of("#cue-0") == first, static_cast<long>(creates(list.r->batches().back()))};
    };
    const Back one = far_and_back(1);
    EXPECT_TRUE(one.same_first_row) << "the row came back as a new element";
    EXPECT_EQ(one.made, 0) << "the rows came back as new elements";
    const Back two = far_and_back(2);
    EXPECT_FALSE(two.same_first_row) << "rows two windows back were kept";
    EXPECT_GT(two.made, 0);
}

TEST(ListWindowing, AChangeToARecordOutsideTheWindowWritesNothing) {
    ListHarness list(shared_ui::testing::fixture_records(1000));
    // Writes one field through the lens and returns the size of what the render produced. Record
    // 500 is far outside the mounted rows 0 to 41, while record 3 is among them.
    auto rename = [&](std::size_t i) {
        list.records.lens().at(i).field(&FixtureRecord::name, 1).write("Renamed");
        return list.r->render().size();
    };
    EXPECT_LE(rename(500), 1u) << "no edit for a row that is not in the page";
    EXPECT_GT(rename(3), 1u);
    EXPECT_NE(list.r->html_of("#cue-3").find("Renamed"), std::string::npos);
}

TEST(ListWindowing, RowsWithTheSameIdKeepTheirOwnElements) {
    auto records = shared_ui::testing::fixture_records(3);
    // Two records share an id, so the id alone cannot be the key of a row. "b" stays unique, which
    // makes its element the one that can be followed by id through the move.
    records[0].id = records[2].id = "a";
    records[1].id = "b";
    ListHarness list(records);
    EXPECT_EQ(list.row_ids(), (std::vector<std::string>{"a", "b", "a"}));
    const std::uint32_t b_node = list.r->id_of("#b");
    // "b" moves to the front: its element moves with it, it is not rewritten in place.
    list.records.update([](std::vector<FixtureRecord>& rs) { std::swap(rs[0], rs[1]); });
    list.r->render();
    EXPECT_EQ(list.row_ids(), (std::vector<std::string>{"b", "a", "a"}));
    EXPECT_EQ(list.r->id_of("#b"), b_node);
}

// ---- shown records, kinds ------------------------------------------------------------------------

// The id and hidden-flag memos re-read only the records written since their last run: each step
// must still show what a full rescan would.
TEST(ListShownRecords, WritesToSingleRecordsAndToTheListKeepTheShownRowsCurrent) {
    using Records = std::vector<FixtureRecord>;
    struct Step {
        const char* what;
        std::function<void(ListHarness&)> write;
        std::vector<std::string> rows;
    };
    auto group = [](std::size_t i, const char* g) {
        // The index and the text are captured by value, because the returned function runs long
        // after this call has ended.
        return [i, g](ListHarness& l) { l.records.lens().at(i).field(&FixtureRecord::group, 3).write(g); };
    };
    auto id = [](std::size_t i, const char* text) {
        return [i, text](ListHarness& l) { l.records.lens().at(i).field(&FixtureRecord::id, 0).write(text); };
    };
    // The steps build on each other: each starts from the records the one before it left, so their
    // order cannot be changed without new expected rows.
    const std::vector<Step> steps = {
        {"a record joins the group", group(2, "g"), {"cue-1", "cue-2", "cue-3"}},
        {"a record leaves it", group(3, ""), {"cue-1", "cue-2"}},
        {"a shown record's id", id(1, "x"), {"x", "cue-2"}},
        {"a hidden record's id, then it joins",
         [&](ListHarness& l) {
             id(0, "y")(l);
             group(0, "g")(l);
         },
         {"y", "x", "cue-2"}},
        {"a whole record replaced",
         [](ListHarness& l) { l.records.lens().at(2).write(FixtureRecord{.id = "z", .group = "g"}); },
         {"y", "x", "z"}},
        {"an insert, then a write at the shifted index",
         [&](ListHarness& l) {
             // After the insert the records are new, y, x, z, cue-3. Index 1 is now "y", which
             // leaves the group; a memo still using the old positions would drop "x" instead.
             l.records.update([](Records& rs) { rs.insert(rs.begin(), FixtureRecord{.id = "new", .group = "g"}); });
             group(1, "")(l);
         },
         {"new", "x", "z"}},
        {"a removal", [](ListHarness& l) { l.records.update([](Records& rs) { rs.erase(rs.begin() + 2); }); },
         {"new", "z"}},
        {"no filter", [](ListHarness& l) { l.change([](Props& p) { p.filter_text = ""; }); },
         {"new", "y", "z", "cue-3"}},
        {"a group written with no filter", group(2, "h"), {"new", "y", "z", "cue-3"}},
    };
    auto records = shared_ui::testing::fixture_records(4);
    records[1].group = records[3].group = "g";
    ListHarness list(records);
    list.change([](Props& p) { p.filter_text = "g"; });
    ASSERT_EQ(list.row_ids(), (std::vector<std::string>{"cue-1", "cue-3"}));
    for (const Step& step : steps) {
        step.write(list);
        list.r->render();
        // Checked after each step, so a stale memo shows up at the write that caused it.
        EXPECT_EQ(list.row_ids(), step.rows) << step.what;
    }
}


TEST(ListShownRecords, HiddenOnlyIndexAndFilterPickTheRows) {
    struct Case {
        std::vector<std::uint8_t> hidden;
        std::optional<std::size_t> only_index;
        std::string filter;
        std::vector<std::string> rows;
    };
    // A record without a flag counts as shown, and flags past the last record are ignored. The
    // three conditions add up: record 2 alone with filter "g" gives no row, since its group is
    // empty. The largest index is there because adding one to it would wrap round to 0.
    const std::vector<Case> cases = {
        {{1, 0}, std::nullopt, "", {"cue-1", "cue-2", "cue-3"}},  // shorter than the records
        {{0, 0, 0, 0, 1, 1, 1}, std::nullopt, "", {"cue-0", "cue-1", "cue-2", "cue-3"}},  // longer
        {{}, 2, "", {"cue-2"}},
        {{0, 0, 1}, 2, "", {}},
        {{}, 4, "", {}},  // past the end
        {{}, std::numeric_limits<std::size_t>::max(), "", {}},
        {{}, std::nullopt, "g", {"cue-1", "cue-3"}},
        {{}, 2, "g", {}},
    };
    auto records = shared_ui::testing::fixture_records(4);
    records[1].group = records[3].group = "g";
    ListHarness list(records);
    for (const Case& c : cases) {
        // All three props are assigned for each case, so nothing is left over from the case
        // before.
        list.change([&](Props& p) {
            p.hidden = c.hidden;
            p.only_index = c.only_index;
            p.filter_text = c.filter;
        });
        EXPECT_EQ(list.row_ids(), c.rows) << fmt::format("hidden {} only {} filter '{}'", c.hidden,
                                                         c.only_index ? std::to_string(*c.only_index) : "-", c.filter);
        // With no row shown, neither spacer may keep a height from the previous case.
        if (c.rows.empty()) {
            EXPECT_EQ(list.spacers(), "--rows: 0; / --rows: 0;");
        }
    }
}

TEST(ListKinds, HeaderClassesAndIdByKind) {
    struct Case {
        ui::ListKind kind;
        bool header;
        const char* container;
        const char* scroll;
        const char* id;
    };
    // The spaces belong to the expected text. The class is joined from fixed places, for
    // "content", "dragging" and "file-drag", and an empty place leaves its space behind; a strip
    // list has all three empty.
    for (const Case& c : {Case{ui::ListKind::Main, true, "cue-list-container content-no-scroll", "cue-list content  ", "cue-list-scroll"},
                          Case{ui::ListKind::Tracks, false, "cue-list-container content-no-scroll", "cue-list content  ", "(none)"},
                          Case{ui::ListKind::Panel, false, "cue-list-container content-no-scroll", "cue-list content  ", "(none)"},
                          Case{ui::ListKind::Remote, true, "cue-list-container content-no-scroll", "cue-list content  ", "cue-list-scroll"},
                          Case{ui::ListKind::Strip, false, "cue-list-container ", "cue-list   ", "(none)"}}) {
        ListHarness list(shared_ui::testing::fixture_records(3), c.kind);
        const auto kind = static_cast<int>(c.kind);
        EXPECT_EQ(list.r->dom().query(".cue-list-header") != nullptr, c.header) << kind;
        EXPECT_EQ(list.attribute(".cue-list-container", "class"), c.container) << kind;
        EXPECT_EQ(list.attribute(".cue-list", "class"), c.scroll) << kind;
        EXPECT_EQ(list.attribute(".cue-list", "id"), c.id) << kind;
        EXPECT_EQ(list.row_ids().size(), 3u) << kind;
    }
}

// ---- drag --------------------------------------------------------------------------------------

TEST(ListDrag, RowsListAndGhostShowTheDragAndTheReleaseReportsIt) {
    struct Case {
        const char* source;
        const char* target;
        const char* ghost;
        std::vector<std::string> shift_up, shift_down;
        const char* report;
    };
    // Records 2 and 5 sit at shown positions 1 and 2. The ghost's end index counts shown rows,
    // while the report names records: dragging 2 to 5 ends at index 2 but reports "reorder 2 5".
    // Rows between source and target, the target included, move up for a drag downwards and down
    // for a drag upwards.
    for (const Case& c : {Case{"cue-2", "cue-5", "--end-index: 2;", {"cue-5"}, {}, "reorder 2 5"},
                          Case{"cue-7", "cue-2", "--end-index: 1;", {}, {"cue-2", "cue-5"}, "reorder 7 2"}}) {
        ListHarness list(shared_ui::testing::fixture_records(8));
        list.change([](Props& p) {
            p.hidden = hide_1_3_4_6();
            p.selection = {0, 99};  // an index past the end selects nothing more
            p.selected = 99;
        });
        ASSERT_TRUE(list.has_class("cue-0", "multi-selected"));
        EXPECT_EQ(list.r->dom().query_all(".cue-row.multi-selected").size(), 1u);
        EXPECT_EQ(list.r->dom().query(".cue-row.selected"), nullptr);
        // The press alone already puts the list and the row into the dragging state, before the
        // pointer has moved.
        list.press_handle(c.source, 10, 100);
        EXPECT_EQ(list.attribute(".cue-list", "class"), "cue-list content dragging ");
        EXPECT_FALSE(list.has_class("cue-0", "multi-selected")) << "no selection drawn while pressed";
        EXPECT_TRUE(list.has_class(c.source, "dragging"));
        list.enter(c.target, 10, 101);  // under 4 px: the target stays
        EXPECT_FALSE(list.has_class(c.target, "shift-up") || list.has_class(c.target, "shift-down")) << c.source;
        // 100 px from the press, well past the 4 px threshold, so this time the row entered
        // becomes the target.
        list.enter(c.target, 10, 200);
        const std::string ghost_id = std::string("cue-row-ghost-") + c.source;
        // The row puts its own style after the list's.
        EXPECT_EQ(list.attribute("#" + ghost_id, "style").rfind(c.ghost, 0), 0u) << list.attribute("#" + ghost_id, "style");
        for (const std::string id : {"cue-0", "cue-2", "cue-5", "cue-7"}) {
            bool up = std::find(c.shift_up.begin(), c.shift_up.end(), id) != c.shift_up.end();
            bool down = std::find(c.shift_down.begin(), c.shift_down.end(), id) != c.shift_down.end();
            EXPECT_EQ(list.has_class(id, "shift-up"), up) << c.source << " " << id;
            EXPECT_EQ(list.has_class(id, "shift-down"), down) << c.source << " " << id;
        }
        // Nothing may reach the owner while the button is still down; the reorder belongs to the
        // release.
        EXPECT_TRUE(list.reports.empty());

        // The release comes from the window bridge rather than from a row, as the pointer can be
        // anywhere when the button goes up.
        list.message(R"({"type":"mouseup","button":0})");
        EXPECT_EQ(list.reports, std::vector<std::string>{c.report});
        EXPECT_EQ(list.attribute(".cue-list", "class"), "cue-list content  ");
        EXPECT_EQ(list.r->dom().query("#" + ghost_id), nullptr);
        // The row's own release of the same press is swallowed, the next click is reported.
        list.click(c.target);
        list.click(c.target, true);
        // Adding 4 moves the character pointer past "cue-", so "cue-5" gives "5"; it does not join
        // two strings. The total of two reports below proves that the first click was swallowed.
        EXPECT_EQ(list.reports.back(), fmt::format("click {} additive", c.target + 4));
        EXPECT_EQ(list.reports.size(), 2u);
    }
}

TEST(ListDrag, ACancelledPointerEndsTheDragWithoutMovingAnything) {
    ListHarness list(shared_ui::testing::fixture_records(6));
    list.press_handle("cue-1", 10, 60);
    list.enter("cue-4", 10, 220);
    ASSERT_TRUE(list.has_class("cue-4", "shift-up"));
    // The press came from an element event without a pointer id, and a cancel that carries one
    // still ends the drag.
    list.message(R"({"type":"pointercancel","pointerId":3})");
    EXPECT_EQ(list.attribute(".cue-list", "class"), "cue-list content  ");
    EXPECT_FALSE(list.has_class("cue-4", "shift-up"));
    // A later tap anywhere must not move the record to where the cancelled drag was.
    list.message(R"({"type":"mouseup","pointerId":5})");
    // This click is reported at once. A cancelled drag, unlike a completed one, leaves no click to
    // be swallowed.
    list.click("cue-2");
    EXPECT_EQ(list.reports, std::vector<std::string>{"click 2"});
}

TEST(ListDrag, TouchMovesTheTargetToTheShownRowUnderTheFinger) {
    ListHarness list(shared_ui::testing::fixture_records(6));
    // Records 0 and 1 are hidden, so shown position 2 is record 4. Without the hidden rows, a
    // position taken for a record index would go unnoticed.
    list.change([](Props& p) { p.hidden = {1, 1}; });
    list.measure(0, 100, 600);
    list.probe(800, 40);
    list.press_handle("cue-5", 10, 400);
    // No row gets a mouseenter here: the target has to be worked out from the page position, the
    // list's measured top and the pitch. Record 4 lies above record 5, so it moves down.
    list.message(R"({"type":"mousemove","pageX":10,"pageY":190,"pointerId":2,"pointerType":"touch"})");
    EXPECT_TRUE(list.has_class("cue-4", "shift-down")) << "(190 - 100) / 43 is row 2 of the shown rows, record 4";
    list.message(R"({"type":"mouseup","pointerId":2})");
    EXPECT_EQ(list.reports, std::vector<std::string>{"reorder 5 4"});
}

// ---- clicks and seeking ------------------------------------------------------------------------

TEST(ListClicks, ARowClickIsReportedWithShiftAsTheAdditiveFlag) {
    ListHarness list(shared_ui::testing::fixture_records(5));
    list.click("cue-3");
    list.click("cue-1", true);
    EXPECT_EQ(list.reports, (std::vector<std::string>{"click 3", "click 1 additive"}));
}

TEST(ListSeek, ASeekFollowsItsPointerAndIsReportedOnRelease) {
    ListHarness list(shared_ui::testing::fixture_records(5));
    // The seek fraction needs both measurements: the left edge at 20 from the scroll element and
    // the width of 400 from the probe. The scroll element's own 800 px would halve the result.
    list.measure(20, 0, 600);
    list.probe(400, 47);
    EXPECT_FALSE(list.has_class("cue-3", "seek-ready"));
    list.message(R"({"type":"keydown","code":"ControlLeft","ctrl":true})");
    EXPECT_TRUE(list.has_class("cue-3", "seek-ready")) << "Ctrl arms seeking on every row";
    // Taken once and used for both presses below, so the row must keep its element through the
    // renders in between.
    const std::uint32_t row = list.r->id_of("#cue-3");
    list.r->dispatch(row, "mousedown", mouse_at(120, 10));
    list.r->render();
    // Another pointer's moves and releases leave the mouse's seek alone.
    list.message(R"({"type":"mousemove","pageX":400,"pageY":10,"pointerId":5,"pointerType":"touch"})");
    list.message(R"({"type":"mouseup","pointerId":5})");
    EXPECT_TRUE(list.reports.empty());
    // A message without a pointer id belongs to the mouse. (220 - 20) / 400 is 0.5; the press at
    // 120 was at 0.25 and the ignored touch at 0.95, so the report shows which position counted.
    list.message(R"({"type":"mousemove","pageX":220,"pageY":10})");
    list.message(R"({"type":"mouseup","button":0})");
    EXPECT_EQ(list.reports, std::vector<std::string>{"seek 3 0.5"});

    // Letting go of Ctrl abandons a seek without a report.
    list.r->dispatch(row, "mousedown", mouse_at(120, 10));
    list.r->render();
    ASSERT_TRUE(list.has_class("cue-3", "seeking"));
    list.message(R"({"type":"keyup","code":"ControlLeft"})");
    EXPECT_FALSE(list.has_class("cue-3", "seeking"));
    EXPECT_FALSE(list.has_class("cue-2", "seek-ready")) << "the focus keyups clear the modifier";
    // The seek was already given up when Ctrl was released, so this release must not add a second
    // report.
    list.message(R"({"type":"mouseup","button":0})");
    EXPECT_EQ(list.reports.size(), 1u);
}

// ---- file drop and menu ---------------------------------------------------------------------

reactive::DragData drag_at(double client_y, std::vector<std::string> paths = {}) {
    // Only the vertical position is set, as the drop slot depends on nothing else. Without paths
    // the drag carries no files.
    reactive::DragData drag;
    drag.client_y = client_y;
    for (auto& p : paths) {
        reactive::DataTransferFile file;
        file.name = file.path = p;
        drag.data_transfer.files.push_back(file);
    }
    return drag;
}

TEST(ListFileDrop, TakingListsShowTheMarkerAndReportPathsWithTheRecordTheyGoBefore) {
    ListHarness list(shared_ui::testing::fixture_records(8));
    // Shown rows 0 to 3 are records 0, 2, 5 and 7, so a slot between rows has to be translated
    // back into a record index before it is reported.
    list.change([](Props& p) { p.hidden = hide_1_3_4_6(); });
    list.r->set_client_rect(".cue-list", {0, 100, 800, 600});
    list.r->dispatch(".cue-list", "dragenter", drag_at(150));
    list.r->render();
    list.r->dispatch("#cue-2", "dragenter", drag_at(150));  // moving onto a row keeps the drag
    list.r->dispatch(".cue-list", "dragleave", drag_at(150));
    list.r->render();
    // Two enters and one leave have arrived. Entering a row also reaches the list, and the old
    // element's leave follows it, so a single leave must not end the drag.
    EXPECT_EQ(list.attribute(".cue-list", "class"), "cue-list content  file-drag");
    // A browser allows a drop only where dragover's default action was prevented, so the result of
    // the dispatch matters here as well as the marker.
    EXPECT_TRUE(list.r->dispatch(".cue-list", "dragover", drag_at(100 + 53 * 1.5)));
    list.r->render();
    EXPECT_EQ(list.attribute(".cue-list-drop-marker", "style"), "--slot: 2;") << "halfway down row 1";

    struct Drop {
        double client_y;
        std::vector<std::string> paths;
        const char* report;
    };
    // 79.5 px below the top is 1.5 rows, which rounds to slot 2, before record 5. The very top is
    // slot 0, before record 0. 900 lies far below the last row, so the files go to the end, given
    // as the record count 8.
    for (const Drop& d : {Drop{100 + 53 * 1.5, {"/a.wav", "/b.wav"}, "drop /a.wav,/b.wav 5"},
                          Drop{100, {"/c.wav"}, "drop /c.wav 0"},
                          Drop{900, {"/d.wav"}, "drop /d.wav 8"}}) {
        // Each drop clears the drag state, so the next case has to start a drag over the list
        // again.
        list.r->dispatch(".cue-list", "dragover", drag_at(d.client_y));
        EXPECT_TRUE(list.r->dispatch(".cue-list", "drop", drag_at(d.client_y, d.paths)));
        list.r->render();
        EXPECT_EQ(list.reports.back(), d.report);
        EXPECT_EQ(list.attribute(".cue-list", "class"), "cue-list content  ");
        EXPECT_EQ(list.r->dom().query(".cue-list-drop-marker"), nullptr);
    }
    // A drag that began inside the page carries no files: nothing to report.
    list.r->dispatch(".cue-list", "drop", drag_at(120));
    EXPECT_EQ(list.reports.size(), 3u);
}

TEST(ListFileDrop, OtherKindsAndEmptyListsReportOnlyWhatTheyCan) {
    ListHarness panel(shared_ui::testing::fixture_records(3), ui::ListKind::Panel);
    // Even a list that takes no files handles the events, so that the page does not act on the
    // files itself; it only shows no marker and reports nothing.
    EXPECT_TRUE(panel.r->dispatch(".cue-list", "dragenter", drag_at(10)));
    EXPECT_TRUE(panel.r->dispatch(".cue-list", "dragover", drag_at(10)));
    panel.r->render();
    EXPECT_EQ(panel.attribute(".cue-list", "class"), "cue-list content  ") << "a panel list takes no files";
    EXPECT_TRUE(panel.r->dispatch(".cue-list", "drop", drag_at(10, {"/a.wav"})));
    EXPECT_TRUE(panel.reports.empty());

    // With no records there is no index to go before, so the owner gets none at all, unlike the
    // drop below the last row of a filled list, which gets the count.
    ListHarness empty({});
    empty.r->dispatch(".cue-list", "drop", drag_at(10, {"/a.wav"}));
    EXPECT_EQ(empty.reports, std::vector<std::string>{"drop /a.wav none"});
    EXPECT_TRUE(empty.r->dispatch(".cue-list", "dragstart", drag_at(10))) << "no native drag inside a list";
}

TEST(ListMenu, PasteFromTheListMenuAndNoMenuWithoutIt) {
    ListHarness list(shared_ui::testing::fixture_records(2));
    reactive::MouseData at = mouse_at(30, 40);
    EXPECT_TRUE(list.r->dispatch(".cue-list", "contextmenu", at));
    list.r->render();
    // The popup opens at the pointer position of the event, 30 and 40.
    EXPECT_EQ(list.attribute(".context-menu-popup", "style"), "left: 30px; top: 40px;");
    list.r->click(".context-menu-item");
    list.r->render();
    // The menu was opened on the list itself and not on a row, so the paste carries no index.
    EXPECT_EQ(list.reports, std::vector<std::string>{"paste none"});
    EXPECT_EQ(list.r->dom().query(".context-menu-popup"), nullptr) << "closed by the click";

    // has_menu only decides whether the popup opens. The event is still handled, which the
    // dispatch result shows.
    list.change([](Props& p) { p.has_menu = false; });
    EXPECT_TRUE(list.r->dispatch(".cue-list", "contextmenu", at)) << "the page's own menu stays shut";
    list.r->render();
    EXPECT_EQ(list.r->dom().query(".context-menu-popup"), nullptr);
}

}  // namespace
