// The window tooltip: shows guarded by the hover counter, hides, placement, and the hint span.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/tooltip/tooltip.hpp"
#include "page_doubles.hpp"
#include "reactive/component.hpp"
#include "reactive/hooks.hpp"
#include "reactive/test_renderer.hpp"

using namespace shared_ui::components;
using namespace controls_test;
using reactive::component;
using reactive::el;
using reactive::TestRenderer;

namespace {

// The hints' texts are the only input; a hint's position in the vector gives its class, so the
// first is reached as ".h0".
struct WindowProps {
    std::vector<std::string> hints;
    friend bool operator==(const WindowProps&, const WindowProps&) = default;
};

// A window root: the tooltip overlay and one hint span per text, classed "h0", "h1", ...
reactive::Element window(const WindowProps& props) {
    auto root = el("div");
    root.child(component(global_tooltip, GlobalTooltipProps{}));
    for (std::size_t i = 0; i < props.hints.size(); ++i)
        root.child(component(hint_span, HintSpanProps{props.hints[i], "h" + std::to_string(i),
                                                      reactive::Element(el("b").text("?"))}));
    return reactive::Element(root.build());
}

// One window with its own store, handed to the tree as root context. store has to be declared
// before r, because r's constructor runs the lambda that provides it. The tests read the outcome
// through store.peek(), without needing a render first. A document is provided only when a test
// passes one; otherwise the scripts land in the renderer's own page, r.page().
struct TooltipWindow {
    TooltipStore store;
    TestRenderer r;
    explicit TooltipWindow(std::vector<std::string> hints,
                           std::shared_ptr<reactive::Document> document = nullptr)
        : r(component(window, WindowProps{std::move(hints)}), [&](reactive::VirtualDom& dom) {
              dom.provide_root_context(store);
              if (document) dom.provide_root_context(reactive::DocumentHandle(document));
          }) {}
    // The pointer type decides whether a hint shows, so it can be chosen; the default is the
    // mouse, the one type that the tests expect to show a tooltip.
    void enter(std::string_view selector, std::string type = "mouse") {
        r.dispatch(selector, "pointerenter", pointer(std::move(type)));
    }
};

}  // namespace

TEST(Tooltip, MouseHoverShowsTheTextAndPlacesItBelowTheAnchor) {
    TooltipWindow w({"Go to the next cue"});
    w.r.set_client_rect(".h0", {100, 200, 40, 20});
    w.r.set_client_rect(".tooltip", {0, 0, 50.5, 30});
    w.enter(".h0");
    // The state is already set before any render: the hover handler measures the anchor and writes
    // the store itself. From the rectangle {100, 200, 40, 20} come the centre 100 + 40 / 2 = 120,
    // the top 200 and the bottom 200 + 20 = 220.
    TooltipState shown = w.store.peek();
    EXPECT_EQ(shown, (TooltipState{true, "Go to the next cue", 120, 200, 220}));

    // The left is the anchor's centre less half the tooltip's width: 120 - 50.5 / 2 = 94.75. The
    // tooltip stays below the anchor because 220 + 8 + 30 = 258 fits in the 800 px assumed for the
    // window.
    w.r.render();  // the effect places it
    EXPECT_EQ(w.r.html_of(".tooltip"),
              "<div class=\"tooltip\" style=\"left: clamp(var(--padding), 94.75px, calc(100vw - 50.5px - "
              "var(--padding))); top: calc(220px + var(--padding)); opacity: 1;\">Go to the next cue</div>");
    // It shrink-wraps before measuring; the test page sends no height, so the window counts as 800.
    ASSERT_EQ(w.r.page().scripts.size(), 2u);
    // It waits (a second at most) for the page to hold the text it places, then measures.
    EXPECT_EQ(w.r.page().scripts[0],
              "const text = \"Go to the next cue\"; for (let i = 0; i < 60; ++i) { const t = document.querySelector('.tooltip'); "
              "if (t && t.textContent === text) break; await new Promise(r => setTimeout(r, 16)); } "
              "const el = document.querySelector('.tooltip'); el.style.width = 'max-content'; const r = document.createRange(); "
              "r.selectNodeContents(el); el.style.width = Math.ceil(r.getBoundingClientRect().width) + 'px';");
    EXPECT_EQ(w.r.page().scripts[1], "tarsin.send(window.innerHeight)");

    // Leaving fades it out where it is, with its text.
    w.r.dispatch(".h0", "mouseleave");
    w.r.render();
    EXPECT_EQ(w.store.peek(), (TooltipState{false, "Go to the next cue", 120, 200, 220}));
    EXPECT_NE(w.r.html_of(".tooltip").find("opacity: 0;\">Go to the next cue<"), std::string::npos);
    // The count is still the two scripts of the show, so the effect ran neither the shrink-wrap
    // nor the height query for the hidden state.
    EXPECT_EQ(w.r.page().scripts.size(), 2u) << "a hide places nothing";
}

TEST(Tooltip, NearTheWindowBottomItGoesAboveTheAnchor) {
    // This document answers the script that asks for the window's height, so the placement works
    // with 600 instead of the fallback of 800.
    auto page = std::make_shared<AnsweringDocument>("600");
    TooltipWindow w({"Help"}, page);
    w.r.set_client_rect(".h0", {10, 560, 20, 20});
    w.r.set_client_rect(".tooltip", {0, 0, 40, 30});
    w.enter(".h0");
    w.r.render();
    // 580 + 8 + 30 passes the 600 px the page reported.
    EXPECT_NE(w.r.html_of(".tooltip").find("top: calc(560px - var(--padding) - 30px)"), std::string::npos)
        << w.r.html_of(".tooltip");
}

// Calls the two text functions directly, without a page. They format floats in their shortest
// form, which the fractional cases pin down.
TEST(Tooltip, PlacementTexts) {
    struct LeftCase {
        float anchor_x, width;
        const char* left;
    };
    // Each left is anchor_x - width / 2 before the clamp: 100 - 25 = 75, and 12.5 - 0.25 = 12.25.
    // The 0.1f case would expose a detour through double, which prints more digits than "0.1".
    const LeftCase lefts[] = {
        {100, 50, "clamp(var(--padding), 75px, calc(100vw - 50px - var(--padding)))"},
        // At the window's left edge the clamp raises the negative left to var(--padding).
        {0, 60, "clamp(var(--padding), -30px, calc(100vw - 60px - var(--padding)))"},
        {12.5f, 0.5f, "clamp(var(--padding), 12.25px, calc(100vw - 0.5px - var(--padding)))"},
        {0.1f, 0, "clamp(var(--padding), 0.1px, calc(100vw - 0px - var(--padding)))"},
    };
    for (const LeftCase& c : lefts) EXPECT_EQ(tooltip_left(c.anchor_x, c.width), c.left);

    struct TopCase {
        float anchor_top, anchor_bottom, height, window;
        const char* top;
    };
    // The tooltip goes above once anchor_bottom + 8 + height is greater than the window: 692 + 8 +
    // 100 = 800 still fits, 693 + 8 + 100 = 801 does not.
    const TopCase tops[] = {
        {100, 120, 30, 800, "calc(120px + var(--padding))"},
        {672, 692, 100, 800, "calc(692px + var(--padding))"},  // exactly reaches the bottom: stays below
        {673, 693, 100, 800, "calc(673px - var(--padding) - 100px)"},
        {10.5f, 30.25f, 20, 40, "calc(10.5px - var(--padding) - 20px)"},
    };
    for (const TopCase& c : tops) EXPECT_EQ(tooltip_top(c.anchor_top, c.anchor_bottom, c.height, c.window), c.top);
}

TEST(Tooltip, TouchShowsNothingAndEmptyTextLeavesTheTooltipAlone) {
    TooltipWindow w({"Shown", ""});
    w.r.set_client_rect(".h0", {0, 0, 10, 10});
    w.r.set_client_rect(".h1", {50, 50, 10, 10});
    // The counter is shared by all windows of the process, so earlier tests may have moved it;
    // only the difference from this value means anything.
    std::uint64_t before = hover_generation.load();
    w.enter(".h0", "touch");
    w.enter(".h0", "pen");
    EXPECT_EQ(w.store.peek(), TooltipState{});
    EXPECT_EQ(hover_generation.load(), before) << "no show started";

    // The hover over h0 sets the state and counts once. Entering h1 afterwards changes neither, so
    // the state still describes h0: centre 0 + 10 / 2 = 5, top 0, bottom 10.
    w.enter(".h0");
    w.enter(".h1");  // empty text: no show, no increment
    EXPECT_EQ(w.store.peek(), (TooltipState{true, "Shown", 5, 0, 10}));
    EXPECT_EQ(hover_generation.load(), before + 1);
}

TEST(Tooltip, LeavingBeforeTheRectangleArrivesShowsNothing) {
    TooltipWindow w({"Late"});
    // From here on the anchor's measurement stays open until answer() is called with the request's
    // index, which lets the test put events between the hover and its rectangle.
    auto element = mount_pending(w.r, ".h0");
    w.enter(".h0");
    ASSERT_EQ(element->requests(), 1u) << "the show measures inside the hover handler";
    // The leave comes while request 0 is open. Its rectangle arrives afterwards and must be
    // dropped, or a tooltip would appear with no pointer over the hint and nothing left to hide
    // it.
    w.r.dispatch(".h0", "mouseleave");
    element->answer(0, ClientRect{1, 2, 3, 4});
    w.r.render();
    EXPECT_EQ(w.store.peek(), TooltipState{});

    // A failed measurement shows nothing either.
    w.enter(".h0");
    // Request 0 belonged to the first hover, so the second one is answered at index 1.
    element->answer(1, core::unexpected(gone()));
    w.r.render();
    EXPECT_FALSE(w.store.peek().visible);
}

// The windows have separate stores and renderers; what links them is the process-wide hover
// counter. The second window's hover moves it on while the first is still waiting for its
// rectangle.
TEST(Tooltip, AShowInOneWindowIsCancelledByAHoverInAnother) {
    TooltipWindow first({"First"});
    TooltipWindow second({"Second"});
    auto element = mount_pending(first.r, ".h0");
    second.r.set_client_rect(".h0", {0, 0, 10, 10});
    first.enter(".h0");
    second.enter(".h0");
    // The first window's rectangle comes only after the second window's hover, so its show is
    // outdated and must leave its own store hidden, while the second window's tooltip stays.
    element->answer(0, ClientRect{1, 2, 3, 4});
    first.r.render();
    EXPECT_FALSE(first.store.peek().visible);
    EXPECT_TRUE(second.store.peek().visible);
}
