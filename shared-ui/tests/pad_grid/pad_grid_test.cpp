// The pad grid on the test renderer: which pads and fillers a page shows and what the pager says
// and asks for, the fill mode's columns from the page's measurement, and the seek drag as the
// window input bridge's messages move it (pointer ids, cancels, a row that moved or went away
// before the release, the released position held until the seek has happened).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "components/pad_grid/pad_grid.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "runtime/oneshot.hpp"

#include "support/fed_page.hpp"
#include "support/row_fixture.hpp"

namespace {

namespace ui = shared_ui::components;
using namespace shared_ui::testing;
using Props = ui::PadGridProps<FixturePads>;

// Keeps the grid's props in a signal, so that a test can replace them after mounting. The harness
// keeps one copy and gives another to the component, and change() relies on both reaching the same
// signal.
struct HostProps {
    reactive::Signal<Props> grid;
    bool operator==(const HostProps&) const = default;
};

// Reads the signal while rendering, so an update to it brings the new props to the grid on the
// next render without mounting the grid again.
reactive::Element host(const HostProps& props) {
    return reactive::el("main").child(reactive::component(ui::pad_grid<FixturePads>, props.grid.read())).build();
}

// Takes the receiver by value, so it lives in the coroutine's frame and outlasts the on_seek call
// that created it. The number received is dropped; what counts is when it arrives.
runtime::Task<void> until_sent(runtime::oneshot::Receiver<int> done) { co_await done; }

// Mounts one grid and stands in for its owner, its page and its user. The callbacks in the props
// capture `this`, so a harness must stay where it was constructed and must outlive its renderer.
// The helpers that send something render before they return, so an assertion right after them sees
// the new DOM; a bare dispatch() in a test does not do that.
struct GridHarness {
    // The props hold a lens into this store, so tests insert or erase rows here, behind the grid's
    // back, without touching `indices`.
    reactive::Store<std::vector<FixtureRecord>> records;
    std::vector<std::string> reports;  // what reached the owner, in order
    std::vector<runtime::oneshot::Sender<int>> seeks;  // one per on_seek call, sent when it "has happened"
    std::shared_ptr<FedPage> page = std::make_shared<FedPage>();
    std::optional<HostProps> host_props;
    // Declared last and therefore destroyed first, while the records, reports and page its
    // components refer to still exist.
    std::unique_ptr<reactive::TestRenderer> r;

    // Builds default props, lets `adjust` overwrite them, then mounts and renders once. When it
    // returns, the scripts evaluated on mount are already in `page->evaluations`.
    explicit GridHarness(std::vector<FixtureRecord> initial, const std::function<void(Props&)>& adjust = {})
        : records(std::move(initial)) {
        Props props{.items = records.lens()};
        // Shows the rows in list order by default: three records give {0, 1, 2}. These are
        // positions in the list, not ids, so they do not follow a row that moves.
        for (std::size_t i = 0; i < records.lens().peek().size(); ++i) props.indices.push_back(i);
        // The callbacks just record what was asked. A page request leaves `props.page` as it is,
        // so a test has to apply the new page itself through change().
        props.on_page = [this](std::size_t p) { reports.push_back(fmt::format("page {}", p)); };
        props.on_play = [this](std::size_t at) { reports.push_back(fmt::format("play {}", at)); };
        props.on_stop = [this](std::size_t at) { reports.push_back(fmt::format("stop {}", at)); };
        props.on_seek = [this](std::size_t at, double fraction) {
            reports.push_back(fmt::format("seek {} {}", at, fraction));
            // The sender goes into `seeks` and the receiver into the returned task, so the seek
            // stays unfinished until the test sends on that entry. This makes the time between
            // release and completed seek observable.
            auto [tx, rx] = runtime::oneshot::channel<int>();
            seeks.push_back(std::move(tx));
            return until_sent(std::move(rx));
        };
        // Runs before the signal is created, so the very first render, including any measurement
        // on mount, already uses the adjusted props. The default argument is an empty function,
        // which would throw if called.
        if (adjust) adjust(props);
        host_props.emplace(HostProps{reactive::Signal<Props>(props)});
        r = std::make_unique<reactive::TestRenderer>(reactive::component(host, *host_props), [this](reactive::VirtualDom& dom) {
            dom.provide_root_context(reactive::DocumentHandle(page));
            dom.provide_root_context(
                shared_ui::RowPlaybackHandle(std::make_shared<FixturePlayback>()));
        });
        r->render();
    }

    void change(const std::function<void(Props&)>& edit) {
        host_props->grid.update(edit);
        r->render();
    }
    // One message of the window input bridge (the first evaluation), as its page script sends it.
    void message(const std::string& json) {
        // A fatal assertion leaves just this helper, not the calling test, which goes on with its
        // next statement.
        ASSERT_FALSE(page->evaluations.empty());
        page->evaluations.front().to_app.send(json);
        r->render();
    }
    // The reply of the latest measurement script of this grid.
    void measured(const std::string& json) {
        // The id is searched together with its quotes, so a grid called pad-grid-1 does not match
        // a script for pad-grid-12.
        const std::string id = attribute(".pad-grid", "id");
        // Goes from newest to oldest, because every resize in fill mode adds another script and
        // the earlier ones may already have had their reply.
        for (auto it = page->evaluations.rbegin(); it != page->evaluations.rend(); ++it) {
            if (it->script.find("'" + id + "'") == std::string::npos) continue;
            it->to_app.send(json);
            r->render();
            return;
        }
        ADD_FAILURE() << "no measurement of " << id;
    }
    // Counts scripts that mention any grid id, answered or not. The bridge's script does not
    // count, as it does not contain that prefix.
    std::size_t measurements() const {
        return static_cast<std::size_t>(std::count_if(page->evaluations.begin(), page->evaluations.end(),
                                                      [](const auto& e) { return e.script.find("pad-grid-") != std::string::npos; }));
    }
    // Every pad stands at x 100..500 of the page; the grid's resize makes them measure again.
    void place_pads() {
        // The rectangles must be in place before the resize is dispatched, since that is when the
        // pads read them. With left edge 100 and width 400, page x 200 is the fraction (200 - 100)
        // / 400 = 0.25. Pads that appear later get no rectangle from this call.
        for (const auto* n : pads()) r->page().rects[n->id] = reactive::ClientRect{100, 0, 400, 80};
        r->dispatch(".pad-grid", "resize", reactive::ResizeData{});
        r->render();
    }

    // Fillers carry the class "pad" too, so they are left out by their "pad empty" prefix. The
    // index into the result is what press() and pad_state() call a cell; a leading element is not
    // counted.
    std::vector<const reactive::TestDom::Node*> pads() const {
        std::vector<const reactive::TestDom::Node*> out;
        for (const auto* n : r->dom().query_all(".pad"))
            if (n->attribute("class")->rfind("pad empty", 0) != 0) out.push_back(n);
        return out;
    }
    std::size_t fillers() const { return r->dom().query_all(".empty").size(); }
    std::vector<std::string> pad_names() const {
        std::vector<std::string> names;
        // A name element without children yields an empty string, because front() on an empty list
        // is undefined.
        for (const auto* n : r->dom().query_all(".pad-name"))
            names.push_back(n->children.empty() ? std::string() : n->children.front()->text);
        return names;
    }
    // "class | style" of the pad in cell `cell`.
    std::string pad_state(std::size_t cell) const {
        const auto list = pads();
        // A cell out of range gives a readable mismatch in the calling expectation instead of an
        // invalid access.
        if (cell >= list.size()) return "(no pad)";
        // The class is compared literally, spaces included: a state word that does not apply still
        // leaves its separator. That is why an idle pad reads "pad fires-cues" followed by four
        // spaces, and why "seek-ready" stands directly before the bar while "seeking" has a space
        // after it.
        return *list[cell]->attribute("class") + "| " + *list[cell]->attribute("style");
    }
    // Gives "(none)" both when no element matches and when the element lacks the attribute.
    std::string attribute(std::string_view selector, const char* name) const {
        const auto* n = r->dom().query(selector);
        const std::string* value = n ? n->attribute(name) : nullptr;
        return value ? *value : "(none)";
    }
    // Needs a rendered pager and looks at its direct children, taking the one whose class is
    // exactly "label".
    std::string label() const {
        const auto* n = r->dom().query(".pad-pager");
        for (const auto* c : n->children)
            if (c->attribute("class") && *c->attribute("class") == "label") return c->children.front()->text;
        return "(none)";
    }
    // Whether the previous and next buttons are disabled.
    std::string pager_buttons() const {
        // Collects every button in the DOM, so the result stays "previous next" as long as the
        // pager's two are the only ones. Each entry ends in a space, as in "off on ".
        const auto buttons = r->dom().query_all("button");
        std::string out;
        for (const auto* b : buttons) out += b->attribute("disabled") ? "off " : "on ";
        return out;
    }
    // A mouse press goes out as "mousedown" and ignores `pointer_id`; any other type goes out as
    // "pointerdown" with that id. No modifier is set on the event, so a test that wants a seek
    // must first send the key through message().
    void press(std::size_t cell, const std::string& type, double page_x, std::int64_t pointer_id = 1) {
        const auto list = pads();
        ASSERT_LT(cell, list.size());
        if (type == "mouse") {
            reactive::MouseData m;
            m.page_x = page_x;
            r->dispatch(list[cell]->id, "mousedown", m);
        } else {
            reactive::PointerData p;
            p.pointer_type = type;
            p.page_x = page_x;
            p.pointer_id = pointer_id;
            r->dispatch(list[cell]->id, "pointerdown", p);
        }
        r->render();
    }
    // Empties the list as it returns it, so the next call yields just what was reported in
    // between.
    std::vector<std::string> take() { return std::exchange(reports, {}); }
};

// ---- pages --------------------------------------------------------------------------------------

TEST(PadGrid, PagesShowTheirRowsThenFillersAndThePagerStaysInRange) {
    struct Case {
        std::size_t count;
        std::size_t page;
        const char* label;
        const char* buttons;  // previous, next
        // Empty means the names are not checked, not that none are expected.
        std::vector<std::string> names;
        std::size_t fillers;
    };
    // A page holds 4 x 4 = 16 cells. 17 rows need two pages, the second with row 16 and 15
    // fillers; 40 rows need three. No rows still make one page, filled with 16 fillers.
    const Case cases[] = {
        {0, 0, "1 / 1", "off off ", {}, 16},
        {16, 0, "1 / 1", "off off ", {}, 0},
        {17, 0, "1 / 2", "off on ", {}, 0},
        {17, 1, "2 / 2", "on off ", {"Cue 16"}, 15},
        {17, 9, "2 / 2", "on off ", {"Cue 16"}, 15},  // beyond the last page: the last page
        {40, 1, "2 / 3", "on on ", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} rows, page {}", c.count, c.page));
        GridHarness grid(fixture_records(c.count), [&](Props& p) { p.page = c.page; });
        EXPECT_EQ(grid.label(), c.label);
        EXPECT_EQ(grid.pager_buttons(), c.buttons);
        if (!c.names.empty()) {
            EXPECT_EQ(grid.pad_names(), c.names);
        }
        EXPECT_EQ(grid.pads().size() + grid.fillers(), 16u) << "a page always has columns x rows cells";
        EXPECT_EQ(grid.fillers(), c.fillers);
        // The trailing space is the empty place of the "fill-row" class, which fill mode puts
        // there.
        EXPECT_EQ(grid.attribute(".pad-grid", "class"), "pad-grid ");
        EXPECT_EQ(grid.attribute(".pad-grid", "style"),
                  "grid-template-columns: repeat(4, 1fr); grid-template-rows: repeat(4, 1fr);");
    }
}

TEST(PadGrid, PagerAsksForTheNeighbouringPagesAndPadsReportTheirRowPositions) {
    // Shown in another order than the list's: reports name positions in the list.
    GridHarness grid(fixture_records(7), [](Props& p) {
        // With 3 x 2 = 6 cells a page, page 1 holds just the seventh entry, which is row 0. On
        // page 0, cell 4 holds entry 4, which is row 2, so a click there must report "play 2" and
        // not "play 4".
        p.indices = {6, 5, 4, 3, 2, 1, 0};
        p.columns = 3;
        p.rows = 2;
        p.page = 1;
    });
    EXPECT_EQ(grid.pad_names(), (std::vector<std::string>{"Cue 0"}));
    const auto buttons = grid.r->dom().query_all("button");
    ASSERT_EQ(buttons.size(), 2u);
    // Nothing is rendered between the two clicks and the page request is merely recorded, so the
    // pad clicked next is still the one on page 1.
    grid.r->dispatch(buttons[0]->id, "click", reactive::MouseData{});
    grid.r->dispatch(grid.pads()[0]->id, "click", reactive::MouseData{});
    EXPECT_EQ(grid.take(), (std::vector<std::string>{"page 0", "play 0"}));

    // Plays the owner's part and applies the page that was asked for.
    grid.change([](Props& p) { p.page = 0; });
    EXPECT_EQ(grid.pad_names(), (std::vector<std::string>{"Cue 6", "Cue 5", "Cue 4", "Cue 3", "Cue 2", "Cue 1"}));
    grid.r->dispatch(grid.r->dom().query_all("button")[1]->id, "click", reactive::MouseData{});
    grid.r->dispatch(grid.pads()[4]->id, "click", reactive::MouseData{});
    EXPECT_EQ(grid.take(), (std::vector<std::string>{"page 1", "play 2"}));

    // Another grid has another element id.
    GridHarness other(fixture_records(1));
    // The two grids live in separate renderers, so ids have to differ across the whole process and
    // not just within one DOM. The measurement script names its grid by this id.
    EXPECT_NE(other.attribute(".pad-grid", "id"), grid.attribute(".pad-grid", "id"));
    EXPECT_EQ(grid.attribute(".pad-grid", "id").rfind("pad-grid-", 0), 0u);
}

// ---- fill mode ----------------------------------------------------------------------------------

TEST(PadGrid, FillModeColumnsFollowTheMeasuredWidthOrTheRowCount) {
    struct Case {
        const char* name;
        std::size_t count;
        std::size_t fill_rows;
        std::size_t columns;
        bool leading;
        const char* reply;  // the measurement script's answer
        // With one row, the larger of the measured columns and the cell count wins: 8 pads get 8
        // columns although 6 fit. With two rows the measurement does not decide: 5 pads need 3
        // columns, raised to the configured 4 even though 6 fit, and 11 pads plus the leading cell
        // need 12 / 2 = 6.
        std::size_t grid_columns;
        std::size_t grid_rows;
        // What is left of columns x rows after the pads and the leading cell: 4 x 2 - 5 = 3, and 6
        // x 2 - 11 - 1 = 0.
        std::size_t fillers;
    };
    // [1000, 32, 8]: pads 160 px wide with 8 px gaps, (1000 + 8) / (160 + 8) = 6 fit.
    const Case cases[] = {
        {"3 rows in 6 columns", 3, 1, 4, false, "[1000, 32, 8]", 6, 1, 3},
        {"8 rows in 6 columns", 8, 1, 4, false, "[1000, 32, 8]", 8, 1, 0},
        {"the leading cell counts", 5, 1, 4, true, "[1000, 32, 8]", 6, 1, 0},
        {"nothing measured", 3, 1, 4, false, "[0, 0, 0]", 3, 1, 0},
        {"no cells at all", 0, 1, 4, false, "[0, 0, 0]", 1, 1, 1},
        {"0 rows count as 1", 2, 0, 4, false, "[0, 0, 0]", 2, 1, 0},
        {"two rows, at least the columns", 5, 2, 4, false, "[1000, 32, 8]", 4, 2, 3},
        {"two rows, more than the columns", 11, 2, 4, true, "[1000, 32, 8]", 6, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridHarness grid(fixture_records(c.count), [&](Props& p) {
            p.fill = true;
            p.fill_rows = c.fill_rows;
            p.columns = c.columns;
            // Has no effect in fill mode: all rows show and the pager still says "1 / 1" with both
            // buttons off.
            p.page = 3;
            if (c.leading) p.leading = reactive::Element(reactive::el("div").cls("lead").build());
        });
        // Fails if the grid sent no measurement script, so the two-row cases also confirm that a
        // script is sent when its answer does not decide the columns.
        grid.measured(c.reply);
        EXPECT_EQ(grid.attribute(".pad-grid", "class"), "pad-grid fill-row");
        EXPECT_EQ(grid.attribute(".pad-grid", "style"),
                  fmt::format("grid-template-columns: repeat({}, minmax(0, 1fr)); grid-template-rows: repeat({}, "
                              "minmax(0, 1fr));",
                              c.grid_columns, c.grid_rows));
        EXPECT_EQ(grid.pads().size(), c.count) << "fill mode shows every row";
        EXPECT_EQ(grid.fillers(), c.fillers);
        EXPECT_EQ(grid.label(), "1 / 1");
        EXPECT_EQ(grid.pager_buttons(), "off off ");
        // There is a child in every case, even without rows, because an empty strip still gets one
        // filler.
        const auto* first = grid.r->dom().query(".pad-grid")->children.front();
        const std::string* first_class = first->attribute("class");
        EXPECT_EQ(first_class != nullptr && *first_class == "lead", c.leading) << "the leading element takes the first cell";
        // The strip's pads show only their names.
        EXPECT_TRUE(grid.r->dom().query_all(".number").empty());
    }
}

TEST(PadGrid, MeasuresOnMountAndResizeInFillModeAndIgnoresRepliesOfAnotherShape) {
    GridHarness grid(fixture_records(2), [](Props& p) { p.fill = true; });
    EXPECT_EQ(grid.measurements(), 1u);
    const std::string script = grid.page->evaluations.back().script;
    EXPECT_NE(script.find("'" + grid.attribute(".pad-grid", "id") + "'"), std::string::npos);
    EXPECT_NE(script.find("--element-height"), std::string::npos);
    // Six columns for two pads can come just from the measurement; without one the grid would have
    // two. A style that stays at six therefore shows that a bad reply was ignored and did not
    // reset the columns.
    const std::string six =
        "grid-template-columns: repeat(6, minmax(0, 1fr)); grid-template-rows: repeat(1, minmax(0, 1fr));";
    grid.measured("[1000, 32, 8]");
    EXPECT_EQ(grid.attribute(".pad-grid", "style"), six);

    // Wrong lengths, a wrong type inside or outside the array, and text that is not valid JSON: a
    // number may not start with 0 as in 08, and nothing may follow the array.
    for (const char* reply : {"[1000, 32]", "{\"w\": 1000}", "[1000, \"32\", 8]", "[1000, 32, 8, 1]", "null",
                              "[1000, 32, 08]", "[1e3, 3.2e1, 8.0]x"}) {
        SCOPED_TRACE(reply);
        // Asks for a fresh measurement, so each reply answers a script of its own.
        grid.r->dispatch(".pad-grid", "resize", reactive::ResizeData{});
        grid.r->render();
        grid.measured(reply);
        EXPECT_EQ(grid.attribute(".pad-grid", "style"), six);
    }
    grid.r->dispatch(".pad-grid", "resize", reactive::ResizeData{});
    grid.r->render();
    // This reply has the right shape, and 1e3 is a valid JSON number, so unlike those above it
    // replaces the six columns.
    grid.measured("[1e3, 0, 8]");
    EXPECT_EQ(grid.attribute(".pad-grid", "style"),
              "grid-template-columns: repeat(2, minmax(0, 1fr)); grid-template-rows: repeat(1, minmax(0, 1fr));")
        << "a zero height measures no columns: as many as there are pads";
    // One on mount, one for each of the seven rejected replies and one for the last resize.
    EXPECT_EQ(grid.measurements(), 9u);

    // A paged grid never measures.
    GridHarness paged(fixture_records(2));
    paged.r->dispatch(".pad-grid", "resize", reactive::ResizeData{});
    paged.r->render();
    EXPECT_EQ(paged.measurements(), 0u);
}

// ---- the seek drag ------------------------------------------------------------------------------

TEST(PadGrid, ReleaseSeeksTheDraggedRowWhereItIsNowAndHoldsThePositionUntilTheSeekHasHappened) {
    // Three rows in four cells. `indices` stays {0, 1, 2} throughout, so after the insertion below
    // cell 1 shows "Cue 0" and cell 2 shows "Cue 1".
    GridHarness grid(fixture_records(3), [](Props& p) {
        p.columns = 2;
        p.rows = 2;
    });
    grid.place_pads();
    grid.press(1, "mouse", 200);
    EXPECT_EQ(grid.pad_state(1), "pad fires-cues    | --fill: 0") << "without the command key a press does not seek";

    grid.message(R"({"type":"keydown","code":"ControlLeft","ctrl":true})");
    EXPECT_EQ(grid.pad_state(0), "pad fires-cues    seek-ready| --fill: 0");
    grid.press(1, "mouse", 200);
    EXPECT_EQ(grid.pad_state(1), "pad fires-cues playing  seeking | --fill: 0.25");
    grid.message(R"({"type":"mousemove","pageX":300,"pageY":5})");
    EXPECT_EQ(grid.pad_state(1), "pad fires-cues playing  seeking | --fill: 0.5");
    // Left of the pad the fraction would be (-50 - 100) / 400, which is below zero, so it is
    // clamped to 0.
    grid.message(R"({"type":"mousemove","pageX":-50,"pageY":5})");
    EXPECT_EQ(grid.pad_state(1), "pad fires-cues playing  seeking | --fill: 0");
    // (450 - 100) / 400 = 0.875, the last position before the release.
    grid.message(R"({"type":"mousemove","pageX":450,"pageY":5})");

    // A row is inserted before the dragged one: the release still seeks "Cue 1", now at 2.
    grid.records.lens().update([](std::vector<FixtureRecord>& rows) { rows.insert(rows.begin(), FixtureRecord{.id = "new"}); });
    grid.r->render();
    // The release carries no position, so the seek uses the one from the last move.
    grid.message(R"({"type":"mouseup","button":0})");
    EXPECT_EQ(grid.take(), std::vector<std::string>{"seek 2 0.875"});
    // Cell 1 now belongs to another row. It is merely armed, since the modifier is still held.
    EXPECT_EQ(grid.pad_state(1), "pad fires-cues    seek-ready| --fill: 0") << "the drag has ended";
    EXPECT_EQ(grid.pad_state(2), "pad fires-cues playing  seeking | --fill: 0.875") << "the seeked row holds its position";

    // Must be fatal, as the next line indexes the first sender.
    ASSERT_EQ(grid.seeks.size(), 1u);
    // Completes the task that on_seek returned; the held position goes away with the render that
    // follows.
    grid.seeks[0].send(1);
    grid.r->render();
    EXPECT_EQ(grid.pad_state(2), "pad fires-cues    seek-ready| --fill: 0");
}

TEST(PadGrid, OnlyThePointerThatBeganTheDragMovesReleasesOrCancelsIt) {
    struct Case {
        const char* name;
        // press() gets id 7 in both cases, but it matters for the touch alone.
        const char* pointer;  // what pressed: "mouse" or "touch" (pointer 7)
        std::vector<const char*> messages;
        std::vector<std::string> reports;
        // "seeking" covers both a drag in progress and a released seek still waiting, as no case
        // here completes its seek. It takes `reports` to tell them apart: 0.25 without a report is
        // a running drag, 0.25 with "seek 0 0.25" is a finished one.
        const char* state;  // of the pressed pad afterwards
    };
    // Every press is at x 200, so a fill of 0.25 afterwards means no move was accepted, while 300
    // would give 0.5. Messages without a pointerId belong to the mouse. In the cancelled case id 8
    // changes nothing, id 7 ends the drag, and the release after it finds nothing to seek.
    // Releasing Control or Cmd ends the drag without a seek and disarms the pads, and the right
    // Control key does so even though the left one armed them.
    const Case cases[] = {
        {"touch ignores the mouse",
         "touch",
         {R"({"type":"mousemove","pageX":300})", R"({"type":"mouseup","button":0})",
          R"({"type":"mousemove","pageX":400,"pointerId":8,"pointerType":"touch"})"},
         {},
         "pad fires-cues playing  seeking | --fill: 0.25"},
        {"touch moves and releases",
         "touch",
         {R"({"type":"mousemove","pageX":300,"pointerId":7,"pointerType":"touch"})",
          R"({"type":"mouseup","button":0,"pointerId":7})"},
         {"seek 0 0.5"},
         "pad fires-cues playing  seeking | --fill: 0.5"},
        {"touch cancelled",
         "touch",
         {R"({"type":"pointercancel","pointerId":8})", R"({"type":"pointercancel","pointerId":7})",
          R"({"type":"mouseup","button":0,"pointerId":7})"},
         {},
         "pad fires-cues    seek-ready| --fill: 0"},
        {"mouse ignores touches",
         "mouse",
         {R"({"type":"mousemove","pageX":300,"pointerId":7,"pointerType":"touch"})",
          R"({"type":"mouseup","button":0,"pointerId":7})", R"({"type":"pointercancel","pointerId":7})"},
         {},
         "pad fires-cues playing  seeking | --fill: 0.25"},
        {"a release of any button ends it", "mouse", {R"({"type":"mouseup","button":2})"}, {"seek 0 0.25"},
         "pad fires-cues playing  seeking | --fill: 0.25"},
        {"Control released", "mouse", {R"({"type":"keyup","code":"ControlRight"})"}, {}, "pad fires-cues    | --fill: 0"},
        {"Cmd released", "mouse", {R"({"type":"keyup","code":"MetaLeft"})"}, {}, "pad fires-cues    | --fill: 0"},
        {"Shift released", "mouse", {R"({"type":"keyup","code":"ShiftLeft"})"}, {},
         "pad fires-cues playing  seeking | --fill: 0.25"},
        {"other messages", "mouse",
         {R"({"type":"keydown","code":"KeyA","ctrl":false})", R"({"type":"cueTextDidScroll","pos":3})",
          R"({"type":"mousemove","pageY":3})"},
         {}, "pad fires-cues playing  seeking | --fill: 0.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridHarness grid(fixture_records(2));
        // Has to come before the press, which needs the pad's rectangle to turn x 200 into a
        // fraction.
        grid.place_pads();
        grid.message(R"({"type":"keydown","code":"ControlLeft","ctrl":true})");
        grid.press(0, c.pointer, 200, 7);
        for (const char* m : c.messages) grid.message(m);
        EXPECT_EQ(grid.take(), c.reports);
        EXPECT_EQ(grid.pad_state(0), c.state);
    }
}

TEST(PadGrid, ReleaseOfARowThatIsGoneSeeksNothingAndTheModifierArmsAgain) {
    GridHarness grid(fixture_records(2));
    grid.place_pads();
    grid.message(R"({"type":"keydown","code":"ControlLeft","ctrl":true})");
    grid.press(1, "mouse", 300);
    // The row and its index go away before the next render, which change() does, so the grid is
    // never rendered with index 1 pointing past the single remaining row.
    grid.records.lens().update([](std::vector<FixtureRecord>& rows) { rows.erase(rows.begin() + 1); });
    grid.change([](Props& p) { p.indices = {0}; });
    // The dragged row is looked up at the release and no longer found, so the drag ends without
    // calling on_seek.
    grid.message(R"({"type":"mouseup","button":0})");
    EXPECT_TRUE(grid.take().empty());
    EXPECT_EQ(grid.pad_state(0), "pad fires-cues    seek-ready| --fill: 0") << "no pending seek";

    // Released, then any key pressed with the modifier held arms the pads again.
    grid.message(R"({"type":"keyup","code":"ControlLeft"})");
    EXPECT_EQ(grid.pad_state(0), "pad fires-cues    | --fill: 0");
    // The arming follows the message's "ctrl" flag and not the key code, so the S key is enough
    // while Control is held.
    grid.message(R"({"type":"keydown","code":"KeyS","ctrl":true})");
    EXPECT_EQ(grid.pad_state(0), "pad fires-cues    seek-ready| --fill: 0");
}

TEST(PadGrid, StripPadsAreNeverSeekReady) {
    // Fill mode is what makes the strip; the same key message arms the pads of a paged grid.
    GridHarness grid(fixture_records(2), [](Props& p) { p.fill = true; });
    grid.place_pads();
    grid.message(R"({"type":"keydown","code":"ControlLeft","ctrl":true})");
    EXPECT_EQ(grid.pad_state(0), "pad fires-cues    | --fill: 0");
    // Without the armed state the press begins no drag, so the release that follows has nothing to
    // report.
    grid.press(0, "mouse", 200);
    grid.message(R"({"type":"mouseup","button":0})");
    EXPECT_TRUE(grid.take().empty());
}

}  // namespace
