// The dropdown and the window's option list: opening after the measurement, choosing, closing by
// the overlay, another dropdown, Escape through close_dropdown and the owner's removal.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/dropdown/dropdown.hpp"
#include "components/overlay_press/overlay_press.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "scripted_page.hpp"

using namespace shared_ui::components;
using namespace reactive;
using menus_test::ScriptedPage;

namespace {

const std::string size_script = "tarsin.send([window.innerWidth, window.innerHeight])";

// Two options share the value "b" on purpose. The button shows the first match, the list marks
// both as current, and a choice has to report the row clicked, not the first one with that value.
std::vector<DropdownOption> letters() { return {{"a", "Alpha"}, {"b", "Beta"}, {"b", "Bravo"}}; }

// A window root with two dropdowns, the window's list and a key handler that gives Escape to
// close_dropdown.
struct WindowProps {
    Signal<bool> first_shown{true};
    Signal<bool> second_shown{true};
    Signal<std::string> value{std::string("b")};
    std::shared_ptr<std::vector<std::string>> chosen = std::make_shared<std::vector<std::string>>();
    // Empty until Escape is pressed, then the result of close_dropdown(): true if it closed a
    // list, false if there was none.
    Signal<std::optional<bool>> escape_closed;
    Signal<int> generation;  // re-renders the window; the choice reports name it
    bool operator==(const WindowProps&) const = default;
};

Element window_root(const WindowProps& p) {
    provide_dropdown_signal();
    // Reading the signal here is what makes a write to it render the window again, which builds
    // both reports anew with the new number.
    int generation = p.generation.read();
    auto report = [chosen = p.chosen, generation](std::string who) {
        // Captures by value, since the handler outlives the render that made it. The
        // close_dropdown() call is a probe: it returns true only if a list was still open, and
        // that would add a suffix the expected strings lack. At generation 0 no number is added.
        return [chosen, who, generation](DropdownOption o) {
            // The list has closed by the time the choice arrives.
            chosen->push_back(who + " " + o.value + " " + o.label + (close_dropdown() ? " (list still open)" : "") +
                              (generation ? " @" + std::to_string(generation) : ""));
        };
    };
    DropdownSelectHandler first = use_callback<DropdownOption>(report("first"));
    DropdownSelectHandler second = use_callback<DropdownOption>(report("second"));
    EventHandler keys = use_event_handler([closed = p.escape_closed](Event& e) {
        const auto* key = e.data<KeyboardData>();
        if (key && key->key == "Escape") closed.write(close_dropdown());
    });
    // Swapping the component for a placeholder removes that dropdown while the window and its list
    // stay, which is how the tests take an owner away.
    auto maybe = [](bool shown, DropdownProps props) {
        return shown ? component(dropdown, std::move(props)) : placeholder();
    };
    return el("div")
        .cls("window")
        .on("keydown", keys)
        .child(maybe(p.first_shown.read(), {letters(), p.value.read(), std::nullopt, first, false}))
        .child(maybe(p.second_shown.read(), {{{"x", "X-ray"}}, "x", std::nullopt, second, true}))
        .child(component(global_dropdown, GlobalDropdownProps{}));
}

struct DropdownWindow : ::testing::Test {
    WindowProps props;
    std::shared_ptr<ScriptedPage> page;
    // Stays below `props` and `page`, which its initializer uses; `page` would otherwise be
    // initialized after the callback had filled it.
    TestRenderer r{component(window_root, props), [this](VirtualDom& d) {
        page = ScriptedPage::install(d);
        page->ignored = {overlay_press_script};  // each opening's (overlay_press_test.cpp)
    }};

    // The n-th dropdown's button and anchor (its container).
    std::uint32_t button(std::size_t n) { return r.dom().query_all("button")[n]->id; }
    // The rectangle is stored under the element's id, so the dropdown must be mounted already, and
    // the rectangle has to be set before the click that opens from it. `n` counts the dropdowns
    // now on the page: with the first removed, 0 is the second.
    void place_anchor(std::size_t n, ClientRect rect) {
        r.page().rects[r.dom().query_all(".dropdown-container")[n]->id] = rect;
    }
    void click_button(std::size_t n) {
        r.dispatch(button(n), "click");
        r.render();
    }
    // Clicks the first dropdown and answers the window-size question with `size`.
    void open_first(const std::string& size = "[1000, 800]") {
        place_anchor(0, {100, 100, 120, 30});
        click_button(0);
        page->answer(page->runs.size() - 1, size);
        r.render();
    }
    bool list_open() { return r.id_of(".dropdown-global") != 0; }
    void press_escape() {
        KeyboardData escape;
        escape.key = "Escape";
        r.dispatch(".window", "keydown", escape);
        r.render();
    }
};

}  // namespace

TEST_F(DropdownWindow, OpensBelowItsAnchorAfterMeasuringAndReportsTheChosenRow) {
    EXPECT_EQ(r.html_of(".dropdown-container"),
              "<div class=\"dropdown-container dropdown no-min-width \">" + r.html_of("button") + "</div>");
    EXPECT_EQ(r.html_of(".label"), "<div class=\"label no-min-width nowrap-elipsis fill text-center\">Beta</div>")
        << "the first option with the current value names the button";
    EXPECT_EQ(r.dom().query_all(".dropdown-container")[1]->attributes[0].second,
              "dropdown-container dropdown no-min-width fill");
    EXPECT_EQ(r.html_of(".dropdown-global"), "") << "no list is drawn while none is open";
    EXPECT_EQ(r.html_of(".dropdown-global-overlay"), "<div class=\"dropdown-overlay dropdown-global-overlay press-overlay\"></div>")
        << "the overlay stays, letting the pointer through";

    place_anchor(0, {100, 100, 120, 30});
    click_button(0);
    // The click has only asked for the window's size, and the list is drawn once the answer is in.
    // For the anchor at (100, 100), 120 by 30, the figures below are top 100 + 30 + 4 = 134 and
    // maximum width 1000 - 100 - 8 = 892.
    ASSERT_EQ(page->runs.size(), 1u);
    EXPECT_EQ(page->runs[0]->script, size_script);
    EXPECT_FALSE(list_open()) << "the list waits for the window size";

    page->answer(0, "[1000, 800]");
    r.render();
    EXPECT_EQ(r.html_of(".dropdown-global-overlay"),
              "<div class=\"dropdown-overlay dropdown-global-overlay press-overlay open\"></div>");
    EXPECT_EQ(r.html_of(".dropdown-global"),
              "<div class=\"dropdown-content dropdown-global\" style=\"left: 100px; top: 134px; bottom: auto; "
              "min-width: 160px; max-height: 320px; max-width: 892px;\">"
              "<div class=\"dropdown-link\"><div class=\"label nowrap-elipsis\">Alpha</div></div>"
              "<div class=\"dropdown-link dropdown-current\"><div class=\"label nowrap-elipsis\">Beta</div></div>"
              "<div class=\"dropdown-link dropdown-current\"><div class=\"label nowrap-elipsis\">Bravo</div></div>"
              "</div>");

    // Row 2 is "Bravo", the second option with the value "b". The label in the report proves that
    // the clicked row arrived.
    r.dispatch(r.dom().query_all(".dropdown-link")[2]->id, "click");
    r.render();
    EXPECT_FALSE(list_open());
    EXPECT_EQ(*props.chosen, (std::vector<std::string>{"first b Bravo"}));
}

// The handler is replaced while the list is open. The report must end in "@2", so the list may not
// hold on to the handler it was opened with.
TEST_F(DropdownWindow, AnOpenListReportsToTheNewestHandlerOfItsOwner) {
    open_first();
    props.generation.write(2);
    r.render();
    r.click(".dropdown-link");
    r.render();
    EXPECT_EQ(*props.chosen, (std::vector<std::string>{"first a Alpha @2"}));
}

TEST_F(DropdownWindow, OverlayAnotherDropdownOrTheSameOneOnlyClose) {
    open_first();
    r.click(".dropdown-overlay");
    r.render();
    EXPECT_FALSE(list_open());

    open_first();
    // Closes the list and asks nothing, so after this there have been two questions, one per
    // open_first(). The next click asks the third, which is why run 2 is answered below.
    click_button(1);
    EXPECT_FALSE(list_open()) << "a second dropdown's click while a list is open only closes it";
    click_button(0);
    EXPECT_EQ(page->runs.size(), 3u) << "the first click after closing opens again";
    page->answer(2, "[1000, 800]");
    r.render();
    ASSERT_TRUE(list_open());
    click_button(0);
    EXPECT_FALSE(list_open());
    EXPECT_EQ(page->runs.size(), 3u);
    EXPECT_TRUE(props.chosen->empty()) << "closing reports nothing";
}

TEST_F(DropdownWindow, EscapeClosesAnOpenListThroughCloseDropdownAndIsRefusedOtherwise) {
    open_first();
    press_escape();
    EXPECT_EQ(props.escape_closed.peek(), std::optional(true));
    EXPECT_FALSE(list_open());
    press_escape();
    EXPECT_EQ(props.escape_closed.peek(), std::optional(false)) << "no list: the window may take Escape";
}

TEST_F(DropdownWindow, RemovingTheOwnerClosesItsListButNotAnothers) {
    open_first();
    // Both removals happen during one opening of the first dropdown's list, so the two checks
    // differ only in who is removed.
    props.second_shown.write(false);
    r.render();
    EXPECT_TRUE(list_open()) << "the removed dropdown did not own the list";
    props.first_shown.write(false);
    r.render();
    EXPECT_FALSE(list_open());
}

TEST_F(DropdownWindow, NothingOpensForAnOwnerRemovedWhileMeasuringOrAnAnchorWithoutRectangle) {
    // No rectangle has been set yet. The question is still asked, so the run count alone doesn't
    // show that a list will open; the answer has to come in first.
    click_button(0);
    ASSERT_EQ(page->runs.size(), 1u) << "the window size is asked beside the rectangle";
    page->answer(0, "[1000, 800]");
    r.render();
    EXPECT_FALSE(list_open()) << "no rectangle: nothing to place";

    place_anchor(0, {100, 100, 120, 30});
    click_button(0);
    // Removed between the question and its answer. The rectangle was there this time, so the
    // missing owner is what keeps the list shut.
    props.first_shown.write(false);
    r.render();
    page->answer(1, "[1000, 800]");
    r.render();
    EXPECT_FALSE(list_open());
}

TEST_F(DropdownWindow, AnUnknownWindowSizeIs1280By800) {
    place_anchor(0, {1250, 700, 20, 30});
    click_button(0);
    // A failed question falls back to 1280 by 800. From 1250 a list 160 wide would run off the
    // right, so left is 1280 - 160 - 8 = 1112. Below the anchor only 800 - 734 = 66 pixels remain,
    // so it opens upwards with bottom 800 - 700 + 4 = 104.
    page->fail(0);
    r.render();
    EXPECT_NE(r.html_of(".dropdown-global").find("style=\"left: 1112px; top: auto; bottom: 104px; min-width: 160px; "
                                                 "max-height: 320px; max-width: 160px;\""),
              std::string::npos)
        << r.html_of(".dropdown-global");
}

TEST_F(DropdownWindow, TheOpenListIsASnapshotOfTheOwnersProps) {
    open_first();
    props.value.write("a");
    r.render();
    EXPECT_EQ(r.html_of(".label"), "<div class=\"label no-min-width nowrap-elipsis fill text-center\">Alpha</div>")
        << "the button follows the new value";
    // Two rows match the old value "b", while "a" would match one, so the count tells which value
    // the rows were drawn with.
    EXPECT_EQ(r.dom().query_all(".dropdown-current").size(), 2u) << "rows keep the value of the opening";
}

TEST(Dropdown, ButtonTextAndAWindowWithoutDropdownSignal) {
    struct Case {
        const char* name;
        DropdownProps props;
        std::string label;
    };
    // Any match would give "Alpha" in the first case, so "Pick" shows that the fixed text goes
    // first. Without a match, or without options, the label is drawn empty and not left out.
    const Case cases[] = {
        {"fixed text wins", {letters(), "a", std::string("Pick"), {}, false}, "Pick"},
        {"no option matches", {letters(), "z", std::nullopt, {}, false}, ""},
        {"no options", {{}, "", std::nullopt, {}, false}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRenderer r(component(dropdown, c.props));
        EXPECT_EQ(r.html_of(".label"),
                  "<div class=\"label no-min-width nowrap-elipsis fill text-center\">" + c.label + "</div>");
        // Given a rectangle so that its absence can't be the reason nothing happens. No script may
        // be sent either: the click stops before it asks for the window's size.
        r.set_client_rect(".dropdown-container", {0, 0, 100, 30});
        r.click("button");
        r.render();
        EXPECT_TRUE(r.page().scripts.empty()) << "without the window's signal the dropdown is inert";
        // close_dropdown() is called inside the root scope, as there is no event handler here to
        // call it from. Without the signal it returns false, the same answer as for no open list.
        EXPECT_FALSE(r.runtime().in_root_scope([] { return close_dropdown(); }));
    }
}

TEST(Dropdown, AnEmptyOptionListOpensAnEmptyBox) {
    struct Props {
        bool operator==(const Props&) const = default;
    };
    auto root = [](const Props&) -> Element {
        provide_dropdown_signal();
        return el("div")
            .child(component(dropdown, DropdownProps{}))
            .child(component(global_dropdown, GlobalDropdownProps{}));
    };
    std::shared_ptr<ScriptedPage> page;
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer like
    // the other components passed here.
    TestRenderer r(component(+root, Props{}), [&](VirtualDom& d) {
        page = ScriptedPage::install(d);
        page->ignored = {overlay_press_script};
    });
    r.set_client_rect(".dropdown-container", {10, 10, 100, 30});
    r.click("button");
    // Top is 10 + 30 + 4 = 44 and maximum width 800 - 10 - 8 = 782, the same sums as for a filled
    // list. Having no options changes only what is inside the box.
    page->answer(0, "[800, 600]");
    r.render();
    EXPECT_EQ(r.html_of(".dropdown-global"),
              "<div class=\"dropdown-content dropdown-global\" style=\"left: 10px; top: 44px; bottom: auto; "
              "min-width: 160px; max-height: 320px; max-width: 782px;\"></div>");
}
