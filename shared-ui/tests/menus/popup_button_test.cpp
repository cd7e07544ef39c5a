// The popup button: the caller's open flag, the hidden first layout, the placement that starts
// with the opening and follows the overlay's size, the one measured at the press that its click
// shows at once, a placement that finishes after closing, the clicks made while the panel was
// hidden, the scroll measurement, and Escape in the panel's fields.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "components/overlay_press/overlay_press.hpp"
#include "components/popup_button/popup_button.hpp"
#include "components/stepper/stepper.hpp"
#include "components/text_input/text_input.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"
#include "scripted_page.hpp"

using namespace shared_ui::components;
using namespace reactive;
using menus_test::ScriptedPage;

namespace {

// The flag is a Signal, so copies of these props share its state: a test can open the panel by
// writing the flag from outside, or read back what a click inside the component wrote to it.
struct HostProps {
    Signal<bool> open;
    bool prefer_up = false;
    bool operator==(const HostProps&) const = default;
};

// Draws the popup button inside a div "host", which is why the full HTML expected below begins
// with that element. The preferred side is passed on from the props; the label, the title and the
// content are the same for each test of the fixture.
Element host(const HostProps& p) {
    Element content = use_hook([] { return Element(el("div").cls("entries").text("Entries")); });
    return el("div").cls("host").child(component(
        popup_button,
        PopupButtonProps{content, "Fade", "Fade curve", p.open, nullptr, false, p.prefer_up, FlatStyle::Flat}));
}

// A panel with a text field and a stepper, beside a text field outside it; what their owners hear
// goes to `log`.
struct FieldsHostProps {
    Signal<bool> open;
    // Not owned. The vector has to outlive the renderer, because the fields' callbacks push into
    // it through this pointer.
    std::vector<std::string>* log = nullptr;
    bool operator==(const FieldsHostProps&) const = default;
};

// Draws the three kinds of field whose Escape is tested: one whose owner listens for the key, one
// that commits a number, and one with no handlers at all. The callbacks capture a copy of the
// pointer instead of `p`, since they run after this function has returned.
Element panel_fields(const FieldsHostProps& p) {
    std::vector<std::string>* log = p.log;
    TextInputProps name{.class_name = "in-panel"};
    name.on_escape = use_callback<>([log] { log->push_back("panel field: escape"); });
    StepperProps count;
    // The owner's value stays 1 because on_change just logs, so a typed 7 still differs from it in
    // each case that types one.
    count.value = 1;
    // The cast to int keeps the log text short: 7.0 is logged as "count 7", where to_string of the
    // double would give "count 7.000000".
    count.on_change = use_callback<double>([log](double v) { log->push_back("count " + std::to_string(int(v))); });
    // A field of no control of ours, as a window's own component may draw one.
    return el("div")
        .child(component(text_input, std::move(name)))
        .child(component(default_stepper, std::move(count)))
        .child(el("input").cls("plain"));
}

// Puts a text field beside the popup button as the control for the Escape test: it logs in the
// same vector but has no panel around it, so its Escape must leave the flag alone.
Element fields_host(const FieldsHostProps& p) {
    TextInputProps outside{.class_name = "outside"};
    outside.on_escape = use_callback<>([log = p.log] { log->push_back("outside field: escape"); });
    PopupButtonProps popup;
    popup.open = p.open;
    popup.children = Element(component(panel_fields, p));
    return el("div").child(component(text_input, std::move(outside))).child(component(popup_button, std::move(popup)));
}

KeyboardData key(std::string name) {
    KeyboardData k;
    k.key = std::move(name);
    return k;
}

// A mouse event at a position in client coordinates. The early-click test relies on these two
// numbers, as they are what the component later sends back to the page.
MouseData at(double x, double y) {
    MouseData m;
    m.client_x = x;
    m.client_y = y;
    return m;
}

// A resize event that carries a size. The size is an optional part of ResizeData, and a default
// ResizeData{} stands for an event without one.
ResizeData sized(double width, double height) {
    ResizeData r;
    r.border_box_size = std::pair{width, height};
    return r;
}

// Drives one popup button on a page whose script replies are given by hand. The usual order is
// start(), a rectangle for the container, set_open(true), lay_out() and then answer(); the tests
// change that order to check replies, clicks and sizes that come early, late or not at all.
struct PopupButton : ::testing::Test {
    HostProps props;
    std::shared_ptr<ScriptedPage> page;
    std::unique_ptr<TestRenderer> r;

    void start(bool prefer_up = false) {
        // Has to be set before the renderer is built, because the host receives a copy of the
        // props. Later changes of prefer_up would not reach it, while the open flag still does
        // through its Signal.
        props.prefer_up = prefer_up;
        // The placement's questions only, in order: the rule of overlays is put on the page at
        // each opening (overlay_press_test.cpp).
        r = std::make_unique<TestRenderer>(component(host, props), [this](VirtualDom& d) {
            // Installed while the renderer is prepared, so `page` is ready as soon as start()
            // returns. Each start() brings a new page, and run numbers begin at 0 again.
            page = ScriptedPage::install(d);
            page->ignored = {overlay_press_script};
        });
    }
    void set_open(bool open) {
        props.open.write(open);
        r->render();
    }
    // The window's overlay is laid out (or resized) at this size.
    void lay_out(double width, double height) {
        // Dispatches the event even when the size equals the last one. Tests use that to make the
        // component measure again, for example after moving the container's rectangle.
        r->dispatch(".popup-button-overlay", "resize", sized(width, height));
        r->render();
    }
    // `run` counts the evaluations kept in page->runs from 0, in the order they were started,
    // without the ignored overlay script. A number that has not been started yet throws from
    // vector::at.
    void answer(std::size_t run, const std::string& json) {
        page->answer(run, json);
        r->render();
    }
    // Gives class and style of the panel as one string, so that a single comparison covers side,
    // alignment, limits and visibility. Both attributes must be present whenever the panel is,
    // since they are dereferenced unchecked.
    std::string panel() {
        const TestDom::Node* n = r->dom().query(".popup-button-content");
        if (!n) return "(closed)";
        return *n->attribute("class") + " | " + *n->attribute("style");
    }
};

}  // namespace

TEST_F(PopupButton, TheButtonTogglesTheCallersFlagAndThePanelFirstShowsHidden) {
    start();
    // Taken while closed and used again in the open expectation, which also proves that opening
    // leaves the button's own markup unchanged.
    const std::string button = r->html_of("button");
    EXPECT_EQ(r->html(), "<div class=\"host\"><div class=\"popup-button-container\">" + button +
                             "<div class=\"popup-button-overlay press-overlay\"></div><!--placeholder--></div></div>")
        << "closed, only the overlay that lets the pointer through";
    EXPECT_NE(button.find(">Fade</div>"), std::string::npos) << button;

    r->click("button");
    r->render();
    EXPECT_TRUE(props.open.peek());
    EXPECT_EQ(r->html(), "<div class=\"host\"><div class=\"popup-button-container\">" + button +
                             "<div class=\"popup-button-overlay press-overlay open\"></div>"
                             "<div class=\"popup-button-content  \" style=\"visibility: hidden;\">"
                             "<div class=\"popup-button-scroll \"><div class=\"entries\">Entries</div></div></div>"
                             "</div></div>");

    r->dispatch(".entries", "click");
    r->render();
    EXPECT_TRUE(props.open.peek()) << "a click inside the panel leaves it open";
    // The panel has to be placed and visible before the overlay is clicked: while it is hidden, a
    // click on the overlay is kept for later and would not close it.
    r->set_client_rect(".popup-button-container", {100, 100, 120, 30});
    lay_out(1280, 800);
    answer(0, "[0, 800]");
    r->click(".popup-button-overlay");
    r->render();
    EXPECT_FALSE(props.open.peek()) << "the overlay covers the button too, so its click closes";
    EXPECT_EQ(panel(), "(closed)");
}

TEST_F(PopupButton, PlacementFollowsTheOverlaysSizeAndTheBoundsThePageSends) {
    start();
    r->set_client_rect(".popup-button-container", {1000, 700, 120, 30});
    set_open(true);
    lay_out(1280, 800);
    ASSERT_EQ(page->runs.size(), 1u);
    EXPECT_EQ(page->runs[0]->sent,
              (std::vector<std::string>{"[124," + std::to_string(r->id_of(".popup-button-container")) + "]"}))
        << "the least room beyond the container's, and the container";
    // Splits the script into lines and strips the indentation, so the comparison ignores how
    // deeply it is indented. A blank line in the script would make substr throw, as
    // find_first_not_of finds nothing there.
    std::vector<std::string> lines;
    std::istringstream script(page->runs[0]->script);
    for (std::string line; std::getline(script, line);) lines.push_back(line.substr(line.find_first_not_of(' ')));
    // The script starts with the window's height and narrows it by each ancestor that clips
    // vertically. Ancestors too short to hold the container plus the least room are skipped: with
    // a 30 px container and 124, those under 154 px. If the element is not found, the loop does
    // not run and the window's bounds are sent.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "const [min, id] = await tarsin.recv();",
                         "const c = window.interpreter.htmlElement(id);",
                         "const own = c ? c.getBoundingClientRect().height : 0;",
                         "let top = 0, bottom = window.innerHeight;",
                         "for (let p = c; p; p = p.parentElement) {",
                         "if (getComputedStyle(p).overflowY !== 'visible') {",
                         "const b = p.getBoundingClientRect();",
                         "if (b.height < own + min) continue;",
                         "top = Math.max(top, b.top);",
                         "bottom = Math.min(bottom, b.bottom);",
                         "}",
                         "}",
                         "tarsin.send([top, bottom]);",
                     }));
    // The left edge at 1000 lies beyond half of 1280, so the panel is aligned right; it may then
    // reach back to 8 px from the left edge: 1000 + 120 - 8 = 1112. Neither number needs the
    // page's reply.
    EXPECT_EQ(panel(), "popup-button-content right-aligned  | max-width: 1112px;visibility: hidden;")
        << "aligned and kept inside the window's width before the reply";

    answer(0, "[0, 800]");
    // Above the button there is 700 - 24 = 676, below it 800 - 730 - 24 = 46, so the panel flips
    // upward. The caret sits at half the button's width, 120 / 2 = 60.
    EXPECT_EQ(panel(),
              "popup-button-content right-aligned open-up | max-height: 676px;max-width: 1112px;--caret-x: 60px; "
              "visibility: visible;");

    // The window grows: the panel now fits below.
    r->set_client_rect(".popup-button-container", {100, 100, 120, 30});
    lay_out(1280, 800);
    // Without a reply the overlay's 0..800 serves as bounds: 800 - 130 - 24 = 646 below the
    // button. The button is now in the left half, so the width runs to the right edge: 1280 - 100
    // - 8 = 1172.
    page->fail(1);
    r->render();
    EXPECT_EQ(panel(), "popup-button-content   | max-height: 646px;max-width: 1172px;--caret-x: 60px; visibility: visible;")
        << "a failed script bounds the panel by the overlay";
}

TEST_F(PopupButton, AnOpeningIsPlacedInTheSizeTheOverlayGaveWhileClosed) {
    start();
    r->set_client_rect(".popup-button-container", {100, 100, 120, 30});
    lay_out(1280, 800);  // the overlay's first layout, with the page
    EXPECT_TRUE(page->runs.empty()) << "nothing is placed while closed";
    // The second round shows that the size is kept over a close and is not used up by the first
    // opening.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        set_open(true);
        ASSERT_EQ(page->runs.size(), static_cast<std::size_t>(opening + 1)) << "placed without a new resize";
        answer(opening, "[0, 800]");
        EXPECT_EQ(panel(), "popup-button-content   | max-height: 646px;max-width: 1172px;--caret-x: 60px; visibility: visible;");
        set_open(false);
    }
}

TEST_F(PopupButton, NothingIsPlacedWithoutASizeOrAnAnchorRectangle) {
    start();
    set_open(true);
    // An event without a size comes first, then a proper size, but the container never gets a
    // rectangle. Either gap must leave the panel hidden.
    r->dispatch(".popup-button-overlay", "resize", ResizeData{});
    lay_out(1280, 800);
    // Answers whatever was started, without fixing how many evaluations there are: even with
    // bounds at hand, no limits may be written.
    for (std::size_t run = 0; run < page->runs.size(); ++run) answer(run, "[0, 800]");
    EXPECT_EQ(panel(), "popup-button-content   | visibility: hidden;") << "bounds without the button's rectangle";
}

TEST_F(PopupButton, EveryOpeningStartsHiddenOnThePreferredSide) {
    start(true);
    set_open(true);
    EXPECT_EQ(panel(), "popup-button-content  open-up | visibility: hidden;");
    // The button is 30 px from the top, so the room above is just 30 - 24 = 6 and the height takes
    // the 100 px floor. The preferred side still wins over the much larger room below.
    r->set_client_rect(".popup-button-container", {100, 30, 120, 30});
    lay_out(1280, 800);
    answer(0, "[0, 800]");
    EXPECT_EQ(panel(), "popup-button-content  open-up | max-height: 100px;max-width: 1172px;--caret-x: 60px; visibility: visible;");
    set_open(false);
    set_open(true);
    // The height limit and the caret of the first opening are gone, while the maximum width stays,
    // since it depends on the button and the overlay alone.
    EXPECT_EQ(panel(), "popup-button-content  open-up | max-width: 1172px;visibility: hidden;")
        << "hidden until this opening's bounds arrive";
}

TEST_F(PopupButton, APlacementFinishingAfterCloseWritesOnlyTheAlignment) {
    start();
    r->set_client_rect(".popup-button-container", {1000, 700, 120, 30});
    set_open(true);
    lay_out(1280, 800);
    // Closes between the question and its reply, so the answer to run 0 belongs to an opening that
    // is over.
    set_open(false);
    answer(0, "[0, 800]");
    set_open(true);
    // The alignment was already written before the reply. Had the late bounds been used as well,
    // the string would contain "open-up", "max-height: 676px" and the caret.
    EXPECT_EQ(panel(), "popup-button-content right-aligned  | max-width: 1112px;visibility: hidden;")
        << "no height or caret from the earlier opening's late bounds";
}

// A click comes at the release of its press: the placement measured while the button is held lets
// the click show the panel placed at once, without the frame of a hidden panel.
TEST_F(PopupButton, APlacementMeasuredAtThePressShowsThePanelPlacedOnItsClick) {
    const std::string placed =
        "popup-button-content right-aligned open-up | max-height: 676px;max-width: 1112px;--caret-x: 60px; "
        "visibility: visible;";
    // What a click shows without a usable measurement from the press: the alignment and width are
    // known, but the side and the height still wait for the opening's own reply.
    const std::string hidden = "popup-button-content right-aligned  | max-width: 1112px;visibility: hidden;";
    struct Case {
        const char* name;
        std::function<void(PopupButton&)> before_click;
        bool placed_at_click;
        bool press_answered = true;  // before the click
    };
    const auto press = [](PopupButton& t) {
        t.r->dispatch("button", "mousedown", MouseData{});
        t.r->render();
    };
    const std::vector<Case> cases = {
        {"answered while held", [&](PopupButton& t) {
             press(t);
             t.answer(0, "[0, 800]");
         }, true},
        {"a press held a second", [&](PopupButton& t) {
             press(t);
             t.answer(0, "[0, 800]");
             // One millisecond past a second, by which time the measurement from the press is too
             // old to be used.
             t.r->advance(std::chrono::milliseconds(1001));
         }, false},
        {"the window resized while held", [&](PopupButton& t) {
             press(t);
             t.answer(0, "[0, 800]");
             // The size is the same as before, but the event alone is enough to drop what was
             // measured at the press.
             t.lay_out(1280, 800);
         }, false},
        {"an earlier press answered last", [&](PopupButton& t) {
             press(t);
             press(t);
             t.answer(1, "[0, 800]");
             // Replies arrive in reverse order. Bounds of 300..800 would leave 700 - 300 - 24 =
             // 376 px above the button, so the expected 676 proves that the older press does not
             // overwrite the newer one.
             t.answer(0, "[300, 800]");
         }, true},
        {"answered after the click", [&](PopupButton& t) { press(t); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case ends with the panel open, so the flag has to start over before the next
        // renderer is built.
        props = HostProps{};
        start();
        r->set_client_rect(".popup-button-container", {1000, 700, 120, 30});
        lay_out(1280, 800);
        c.before_click(*this);
        // The cases start different numbers of evaluations before the click, so the opening's own
        // run is found by this count and not by a fixed number.
        const std::size_t runs_at_click = page->runs.size();
        r->click("button");
        r->render();
        EXPECT_EQ(panel(), c.placed_at_click ? placed : hidden);
        ASSERT_EQ(page->runs.size(), runs_at_click + 1) << "the opening is placed again all the same";
        if (!c.press_answered) {
            // Here the press's evaluation is the last one before the click and is still waiting.
            // Its bounds are accepted although the panel has opened in the meantime.
            answer(runs_at_click - 1, "[0, 800]");
            EXPECT_EQ(panel(), placed) << "the press's late answer places the panel before the opening's own";
        }
        answer(runs_at_click, "[0, 800]");
        EXPECT_EQ(panel(), placed);
        r->dispatch("button", "mousedown", MouseData{});
        r->render();
        EXPECT_EQ(page->runs.size(), runs_at_click + 1) << "a press while the panel shows measures nothing";
    }
}

// A hidden panel takes no pointer input: a click aimed at its content reaches the overlay behind it.
TEST_F(PopupButton, ClicksMadeBeforeThePanelShowsAreMadeAgainWhereTheyLandedOnceItShows) {
    start();
    r->set_client_rect(".popup-button-container", {100, 100, 120, 30});
    set_open(true);
    r->dispatch(".popup-button-overlay", "click", at(130, 150));
    r->dispatch(".popup-button-overlay", "click", at(140.5, 160));
    r->render();
    EXPECT_TRUE(props.open.peek()) << "kept until the panel shows, not taken as a click outside";
    lay_out(1280, 800);
    answer(0, "[0, 800]");
    // Run 0 was the placement; showing the panel starts run 1, which sends both kept points in the
    // order they were clicked, fractions included.
    ASSERT_EQ(page->runs.size(), 2u);
    EXPECT_EQ(page->runs[1]->script, popup_early_click_script);
    EXPECT_EQ(page->runs[1]->sent, (std::vector<std::string>{"[[130,150],[140.5,160]]"}));
    // Goes beyond the two seconds after which a kept click closes the panel, to show that
    // repeating the clicks ended that wait.
    r->advance(std::chrono::seconds(3));
    EXPECT_TRUE(props.open.peek()) << "made again, so no longer waiting";

    r->dispatch(".popup-button-overlay", "click", at(130, 150));
    r->render();
    EXPECT_FALSE(props.open.peek()) << "once the panel shows, the overlay's click is outside it";
    EXPECT_EQ(page->runs.size(), 2u);
}

TEST_F(PopupButton, AClickKeptForAPanelThatDoesNotShowClosesItAfterTwoSecondsOfThatOpening) {
    start();
    // No size is ever laid out, so nothing is placed and the panel stays hidden for the whole
    // test.
    set_open(true);
    r->dispatch(".popup-button-overlay", "click", at(130, 150));
    r->advance(std::chrono::milliseconds(1999));
    EXPECT_TRUE(props.open.peek());
    r->advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(props.open.peek()) << "a panel that never shows can still be closed by a click";

    set_open(true);
    r->dispatch(".popup-button-overlay", "click", at(130, 150));
    // Closing and reopening inside the two seconds leaves the first opening's click pending; its
    // time then runs out during the second opening.
    set_open(false);
    set_open(true);
    r->advance(std::chrono::seconds(3));
    EXPECT_TRUE(props.open.peek()) << "a click of an earlier opening does not close this one";
    EXPECT_TRUE(page->runs.empty());
}

TEST_F(PopupButton, ContentMoreThanAPixelTallerThanTheScrollElementScrolls) {
    start();
    set_open(true);
    const std::uint32_t scroll = r->id_of(".popup-button-scroll");
    r->page().rects[scroll] = {0, 0, 200, 230};
    struct Case {
        double content_height;
        const char* want;
    };
    // The element is 230 px high. 231 is exactly one pixel more and does not scroll, 231.5 does,
    // and 100 afterwards shows that the class is taken away again.
    for (const Case& c : {Case{231, "popup-button-scroll "}, Case{231.5, "popup-button-scroll scrollable"},
                          Case{100, "popup-button-scroll "}}) {
        SCOPED_TRACE(c.content_height);
        r->page().scroll_sizes[scroll] = {200, c.content_height};
        r->dispatch(scroll, "resize", sized(200, 230));
        r->render();
        EXPECT_EQ(*r->dom().node(scroll)->attribute("class"), c.want);
    }
    // Content of 500 px would scroll, so the unchanged class shows that the missing rectangle
    // stopped the measurement.
    r->page().scroll_sizes[scroll] = {200, 500};
    r->page().rects.erase(scroll);
    r->dispatch(scroll, "resize", sized(200, 230));
    r->render();
    EXPECT_EQ(*r->dom().node(scroll)->attribute("class"), "popup-button-scroll ")
        << "a failed rectangle changes nothing";
}

// Escape in any field of the panel, ours or not, closes it (the window never hears it): a field's
// owner drops what was typed first, a stepper's typed number is never committed. Outside a panel
// the owner alone hears it, and other keys close nothing.
TEST(PopupFields, EscapeInAFieldOfThePanelClosesItAndDropsWhatWasTyped) {
    // Declared before the renderer so that it is destroyed after it; the callbacks write into it.
    std::vector<std::string> log;
    FieldsHostProps props{.open = Signal<bool>(false), .log = &log};
    TestRenderer r(component(fields_host, props));
    struct Case {
        const char* what;
        const char* field;
        const char* typed;  // into the field first; none: nothing typed
        const char* key;
        bool closes;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"Escape in the panel's text field", ".in-panel", "Smo", "Escape", true, {"panel field: escape"}},
        {"Escape in the panel's stepper", "input.stepper", "7", "Escape", true, {}},
        {"Escape in a plain input of the panel", "input.plain", nullptr, "Escape", true, {}},
        {"Enter in the panel's stepper", "input.stepper", "7", "Enter", false, {"count 7"}},
        {"a letter in the panel's text field", ".in-panel", nullptr, "a", false, {}},
        {"Escape in a field outside the panel", ".outside", nullptr, "Escape", false, {"outside field: escape"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        // The panel's fields exist just while it is open, so each case opens it before dispatching
        // to them.
        props.open.write(true);
        r.render();
        if (c.typed) r.dispatch(c.field, "input", FormData{c.typed, {}, {}});
        r.dispatch(c.field, "keydown", key(c.key));
        r.render();
        EXPECT_EQ(!props.open.peek(), c.closes);
        EXPECT_EQ(r.dom().query(".popup-button-content") == nullptr, c.closes);
        // The log is compared after this close, so a number committed by a field on its way out of
        // the page would show up as an extra entry. Closing is harmless where Escape has closed
        // the panel already.
        props.open.write(false);
        r.render();
        EXPECT_EQ(log, c.heard) << "what the owners heard, the panel closed";
    }
}
