// The push button: element tree and classes, title fallback, handlers, tooltip wiring, and equal
// props that neither re-render it nor lose the owner's newest handler.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "components/tooltip/tooltip.hpp"
#include "page_doubles.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/edits.hpp"
#include "reactive/test_renderer.hpp"

using namespace shared_ui::components;
using namespace controls_test;
using reactive::component;
using reactive::el;
using reactive::TestRenderer;

namespace {

// The served name carries a hash of the content, so expected markup looks it up instead of
// spelling it out.
std::string src(std::string_view icon) { return shared_ui::served_path(shared_ui::asset(icon)); }

// Mounts a single button as the root. Without a store no tooltip context is provided, which is the
// case where the title carries the text. The store is passed by value, yet copies share one state:
// a test can read its own handle to see what the button wrote.
TestRenderer render_button(ButtonProps props, std::optional<TooltipStore> store = {}) {
    return TestRenderer(component(default_button, std::move(props)), [&](reactive::VirtualDom& dom) {
        if (store) dom.provide_root_context(*store);
    });
}

}  // namespace

// Compares the whole markup as text. The class attribute has five optional places after
// "horizontal" (toggled, flat style, hint, fill, own classes), and an unused one still leaves its
// separating space. The runs of spaces in the expected strings therefore count: the plain button
// has five, and adding or dropping a place changes each case.
TEST(Button, ElementTreeAndClassText) {
    const shared_ui::Asset* minus = &shared_ui::asset("icons/minus.svg");
    // Lets a case edit default props inside the initializer list, so it states just what differs
    // from a plain button.
    auto props = [](auto edit) {
        ButtonProps p;
        edit(p);
        return p;
    };
    struct Case {
        const char* name;
        ButtonProps props;
        std::string html;
    };
    // The chevron follows the label's div, and that div is there even when the label is empty.
    const std::string chevron = fmt::format(R"(<img draggable="false" class="padding-right" src="{}">)",
                                            src("icons/chevron-down.svg"));
    const Case cases[] = {
        {"plain", {}, R"(<button class="button horizontal     " title=""></button>)"},
        {"icon only", props([&](ButtonProps& p) { p.icon = minus; }),
         fmt::format(R"(<button class="button horizontal     " title=""><img draggable="false" src="{}"></button>)",
                     src("icons/minus.svg"))},
        {"masked icon", props([&](ButtonProps& p) {
             p.icon = minus;
             p.icon_mask = true;
         }),
         fmt::format(
             R"(<button class="button horizontal     " title=""><img draggable="false" class="icon-mask" src="{}"></button>)",
             src("icons/minus.svg"))},
        {"label", props([](ButtonProps& p) { p.label = "Save"; }),
         R"(<button class="button horizontal     " title=""><div class="label no-min-width nowrap-elipsis fill text-center">Save</div></button>)"},
        {"chevron without label", props([](ButtonProps& p) { p.chevron = true; }),
         R"(<button class="button horizontal     " title=""><div class="label no-min-width nowrap-elipsis fill text-center"></div>)" +
             chevron + "</button>"},
        {"every slot", props([](ButtonProps& p) {
             // Sets the options in another order than their classes appear in, since the order in
             // the markup is fixed. The tooltip text adds "hint", and with no store here it also
             // fills the title.
             p.flat = FlatStyle::FlatMini;
             p.toggled = true;
             p.tooltip = "Tip";
             p.fill = true;
             p.class_name = "mode-toggle extra";
             p.label = "L";
             p.align = LabelAlign::Left;
         }),
         R"(<button class="button horizontal toggled flat mini hint fill mode-toggle extra" title="Tip"><div class="label no-min-width nowrap-elipsis fill text-left">L</div></button>)"},
        {"flat, right aligned, disabled", props([](ButtonProps& p) {
             p.flat = FlatStyle::Flat;
             p.label = "R";
             p.align = LabelAlign::Right;
             p.disabled = true;
         }),
         R"(<button class="button horizontal  flat   " disabled="true" title=""><div class="label no-min-width nowrap-elipsis fill text-right">R</div></button>)"},
    };
    for (const Case& c : cases) {
        TestRenderer r = render_button(c.props);
        EXPECT_EQ(r.html(), c.html) << c.name;
    }
}

// Both buttons keep the "hint" class; only the title differs. With a store the attribute stays but
// is empty, or the same text could show twice, once from the browser and once from the tooltip.
TEST(Button, TheTooltipTextGoesIntoTheTitleOnlyWithoutATooltipStore) {
    ButtonProps props;
    props.tooltip = "Stop all";
    EXPECT_EQ(render_button(props).html(), R"(<button class="button horizontal   hint  " title="Stop all"></button>)");
    EXPECT_EQ(render_button(props, TooltipStore()).html(),
              R"(<button class="button horizontal   hint  " title=""></button>)");
}

TEST(Button, HandlersPassClicksBlurAndPrimaryPressesOn) {
    // Declared before the renderer, so it outlives the handlers that hold it by reference.
    std::vector<std::string> calls;
    ButtonProps props;
    props.onclick = [&](reactive::Event&) { calls.push_back("click"); };
    props.onblur = [&](reactive::Event&) { calls.push_back("blur"); };
    props.onmousedown = [&](reactive::Event&) { calls.push_back("down"); };
    TestRenderer r = render_button(props);
    // These two presses must add nothing: five events leave three entries, in the order they were
    // dispatched.
    r.dispatch("button", "mousedown", mouse_button(2));  // secondary
    r.dispatch("button", "mousedown", mouse_button(1));  // auxiliary (middle)
    r.dispatch("button", "mousedown", mouse_button(0));
    r.click("button");
    r.dispatch("button", "blur");
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "click", "blur"}));
}

// The button has no click handler of its own here, so the count can only come from the event
// reaching the div around it.
TEST(Button, ClicksKeepPropagatingToTheEnclosingElement) {
    int outer = 0;
    TestRenderer r(el("div")
                       .on("click", [&](reactive::Event&) { ++outer; })
                       .child(component(default_button, ButtonProps{})));
    r.click("button");
    EXPECT_EQ(outer, 1);
}

namespace {

// The signals are handles to shared state: a test writes through its own copy and the mounted row
// sees the change.
struct RowProps {
    reactive::Signal<bool> shown;
    reactive::Signal<std::string> label;
    std::vector<std::string> tooltips;
    friend bool operator==(const RowProps&, const RowProps&) = default;
};

// Buttons classed "b0", "b1", ... while `shown` holds.
reactive::Element button_row(const RowProps& props) {
    auto row = el("div");
    // Uses read() and not peek(), because the row has to render again when a test writes the
    // signal.
    if (props.shown.read()) {
        for (std::size_t i = 0; i < props.tooltips.size(); ++i) {
            ButtonProps b;
            b.tooltip = props.tooltips[i];
            b.label = props.label.read();
            b.class_name = "b" + std::to_string(i);
            row.child(component(default_button, std::move(b)));
        }
    }
    return reactive::Element(row.build());
}

// A mounted row of buttons with the tooltip store they share. Member order matters: `r` is built
// from the store and both signals, so they must come before it, and they are destroyed after it.
// Tests send events through `r` and look at `store` for the result.
struct ButtonWindow {
    TooltipStore store;
    reactive::Signal<bool> shown{true};
    reactive::Signal<std::string> label;
    TestRenderer r;
    explicit ButtonWindow(std::vector<std::string> tooltips)
        : r(component(button_row, RowProps{shown, label, std::move(tooltips)}),
            [&](reactive::VirtualDom& dom) { dom.provide_root_context(store); }) {}
};

}  // namespace

TEST(Button, MouseHoverShowsItsTooltipAndTouchShowsNothing) {
    ButtonWindow w({"Play"});
    // The hover measures the button, so its rectangle has to be set before the pointer enters.
    w.r.set_client_rect(".b0", {10, 20, 30, 40});
    w.r.dispatch(".b0", "pointerenter", pointer("touch"));
    EXPECT_FALSE(w.store.peek().visible);
    w.r.dispatch(".b0", "pointerenter", pointer("mouse"));
    // Worked out from the rectangle {10, 20, 30, 40}: the horizontal centre 10 + 30 / 2 = 25, the
    // top edge 20 and the bottom edge 20 + 40 = 60.
    EXPECT_EQ(w.store.peek(), (TooltipState{true, "Play", 25, 20, 60}));
    w.r.dispatch(".b0", "mouseleave");
    EXPECT_FALSE(w.store.peek().visible);
}

// A disabled button still tells what it would do: its hover shows the tooltip and its leave hides
// it, while presses and clicks reach none of its handlers.
TEST(Button, ADisabledButtonShowsItsTooltipAndRefusesPressesAndClicks) {
    TooltipStore store;
    std::vector<std::string> calls;
    ButtonProps props;
    props.tooltip = "Stop selected cue";
    props.disabled = true;
    props.onclick = [&](reactive::Event&) { calls.push_back("click"); };
    props.onmousedown = [&](reactive::Event&) { calls.push_back("down"); };
    TestRenderer r = render_button(props, store);
    r.set_client_rect("button", {10, 20, 30, 40});
    r.dispatch("button", "pointerenter", pointer("mouse"));
    EXPECT_EQ(store.peek(), (TooltipState{true, "Stop selected cue", 25, 20, 60}));
    r.dispatch("button", "mousedown", mouse_button(0));
    r.click("button");
    EXPECT_EQ(calls, std::vector<std::string>{});
    // Hovers once more so that the check below rests on the leave and not on the press or click
    // before it.
    r.dispatch("button", "pointerenter", pointer("mouse"));
    r.dispatch("button", "mouseleave");
    EXPECT_FALSE(store.peek().visible);
}

// What a press opens (a popup, a menu, a dropdown) stands where the tooltip stood; the pointer
// stays on the button, so only the press can hide it.
TEST(Button, APressHidesItsTooltip) {
    struct Case {
        const char* name;
        // Gets the renderer as an argument because each case runs in a fresh window.
        std::function<void(TestRenderer&)> press;
    };
    const Case cases[] = {
        {"primary press", [](TestRenderer& r) { r.dispatch(".b0", "mousedown", mouse_button(0)); }},
        {"secondary press", [](TestRenderer& r) { r.dispatch(".b0", "mousedown", mouse_button(2)); }},
        {"click from the keyboard", [](TestRenderer& r) { r.click(".b0"); }},
    };
    for (const Case& c : cases) {
        ButtonWindow w({"Output volume"});
        w.r.set_client_rect(".b0", {0, 0, 10, 10});
        w.r.dispatch(".b0", "pointerenter", pointer("mouse"));
        // Without this the final check would also pass for a tooltip that never appeared.
        ASSERT_TRUE(w.store.peek().visible) << c.name;
        c.press(w.r);
        w.r.render();
        EXPECT_FALSE(w.store.peek().visible) << c.name;
    }

    // A press while the button is still being measured: the tooltip never comes.
    ButtonWindow w({"Output volume"});
    // From here the measurement stays open until the test answers it, which leaves room for a
    // press between the hover and its reply.
    auto element = mount_pending(w.r, ".b0");
    w.r.dispatch(".b0", "pointerenter", pointer("mouse"));
    w.r.dispatch(".b0", "mousedown", mouse_button(0));
    // The reply arrives after the press. A hover that the press had not cancelled would show its
    // tooltip now.
    element->answer(0, ClientRect{0, 0, 10, 10});
    w.r.render();
    EXPECT_FALSE(w.store.peek().visible);

    // Enter on the focused button leaves the tooltip of the one under the mouse alone.
    ButtonWindow other({"Play", "Stop"});
    other.r.set_client_rect(".b0", {0, 0, 10, 10});
    other.r.dispatch(".b0", "pointerenter", pointer("mouse"));
    // The second button was never hovered, so it has nothing of its own to hide. Hiding without
    // that check would take away the first button's tooltip, since both write to one store.
    other.r.click(".b1");
    other.r.render();
    EXPECT_TRUE(other.store.peek().visible);
}

// Each hover leaves a measurement open, so three replies are outstanding at once and the test
// picks their order.
TEST(Button, OnlyTheLastOfSeveralQuickHoversIsShown) {
    ButtonWindow w({"A", "B", "C"});
    std::vector<std::shared_ptr<PendingElement>> elements;
    for (const char* b : {".b0", ".b1", ".b2"}) elements.push_back(mount_pending(w.r, b));
    for (const char* b : {".b0", ".b1", ".b2"}) {
        w.r.dispatch(b, "pointerenter", pointer("mouse"));
        // The last button stays hovered, so it is the one whose reply may still show a tooltip.
        if (std::string_view(b) != ".b2") w.r.dispatch(b, "mouseleave");
    }
    // The rectangles arrive last first.
    elements[2]->answer(0, ClientRect{200, 0, 10, 10});
    // Replies for buttons already left must not replace what the last one showed. The expected x
    // of 205 is 200 + 10 / 2.
    elements[1]->answer(0, ClientRect{100, 0, 10, 10});
    elements[0]->answer(0, ClientRect{0, 0, 10, 10});
    w.r.render();
    EXPECT_EQ(w.store.peek(), (TooltipState{true, "C", 205, 0, 10}));
}

TEST(Button, RemovingAHoveredButtonHidesTheTooltip) {
    ButtonWindow w({"Remove"});
    w.r.set_client_rect(".b0", {0, 0, 10, 10});
    w.r.dispatch(".b0", "pointerenter", pointer("mouse"));
    ASSERT_TRUE(w.store.peek().visible);
    w.shown.write(false);
    w.r.render();
    EXPECT_EQ(w.r.html(), "<div></div>");
    EXPECT_FALSE(w.store.peek().visible);
    // Hiding changes the visible flag and leaves the old text in the store.
    EXPECT_EQ(w.store.peek().text, "Remove");

    // A button that was left before its removal hides nothing (another control's tooltip stays).
    w.shown.write(true);
    w.r.render();
    w.r.dispatch(".b0", "pointerenter", pointer("mouse"));
    w.r.dispatch(".b0", "mouseleave");
    // Made visible directly, with no hover behind it, so a removal that hid the tooltip without
    // checking its own hover state would be caught.
    w.store.update([](TooltipState& s) { s.visible = true; });
    w.shown.write(false);
    w.r.render();
    EXPECT_TRUE(w.store.peek().visible);
}

TEST(Button, ChangedPropsRenderAgainAndKeepTheHoverState) {
    ButtonWindow w({"Play"});
    w.r.set_client_rect(".b0", {0, 0, 10, 10});
    w.r.dispatch(".b0", "pointerenter", pointer("mouse"));
    w.label.write("Stop");
    w.r.render();
    EXPECT_EQ(w.r.html_of(".b0"),
              R"(<button class="button horizontal   hint  b0" title=""><div class="label no-min-width nowrap-elipsis fill text-center">Stop</div></button>)");
    // Removal hides the tooltip only for a button that counts itself as hovered, so this shows
    // whether that state survived the label change above.
    w.shown.write(false);
    w.r.render();
    EXPECT_FALSE(w.store.peek().visible) << "the button still knew it was hovered";
}

namespace {

// Holds the text as a signal, so a test can change it while the button stays mounted.
struct TipProps {
    reactive::Signal<std::string> tooltip;
    friend bool operator==(const TipProps&, const TipProps&) = default;
};

reactive::Element tooltip_button(const TipProps& props) {
    ButtonProps b;
    b.tooltip = props.tooltip.read();
    return reactive::Element(component(default_button, std::move(b)));
}

}  // namespace

// Each hover report is a blocking round trip to the page: a button that has no tooltip to show
// asks for none, and one whose tooltip went away while hovered still hides it on leave.
TEST(Button, OnlyAButtonWithATooltipToShowListensForHover) {
    // Lists the hover events an element listens for, sorted so that the order of registration does
    // not matter. Other listeners are left out, since a button may have those without a tooltip.
    const auto hover_listeners = [](TestRenderer& r, std::string_view selector) {
        std::vector<std::string> names;
        for (const auto& [name, bubbles] : r.dom().query(selector)->listeners)
            if (name == "pointerenter" || name == "mouseleave") names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> both{"mouseleave", "pointerenter"};
    ButtonProps tip;
    tip.tooltip = "Stop all";
    // Three combinations: a store without text, text without a store, and both. Listeners are
    // expected only for the last.
    TestRenderer plain = render_button({}, TooltipStore());
    TestRenderer titled = render_button(tip);
    TestRenderer hinted = render_button(tip, TooltipStore());
    EXPECT_TRUE(hover_listeners(plain, "button").empty()) << "no tooltip text";
    EXPECT_TRUE(hover_listeners(titled, "button").empty()) << "the title shows the text";
    EXPECT_EQ(hover_listeners(hinted, "button"), both);

    TooltipStore store;
    reactive::Signal<std::string> text{std::string("Play")};
    TestRenderer r(component(tooltip_button, TipProps{text}), [&](reactive::VirtualDom& dom) {
        dom.provide_root_context(store);
    });
    r.set_client_rect("button", {0, 0, 10, 10});
    r.dispatch("button", "pointerenter", pointer("mouse"));
    ASSERT_TRUE(store.peek().visible);
    text.write("");
    r.render();
    // The enter listener goes with the text, but the leave listener must stay while the button is
    // hovered: without it the tooltip already showing would have nothing to hide it.
    EXPECT_EQ(hover_listeners(r, "button"), std::vector<std::string>{"mouseleave"});
    r.dispatch("button", "mouseleave");
    EXPECT_FALSE(store.peek().visible);
}

namespace {

// Writing `generation` makes the parent render again; `presses` then records which generation's
// handler ran.
struct FormProps {
    reactive::Signal<int> presses;
    reactive::Signal<int> generation;
    friend bool operator==(const FormProps&, const FormProps&) = default;
};

// A component here is a plain function with no captures, so the count lives outside it. It carries
// over between mounts, and the test sets it to 0 before mounting.
int g_button_renders = 0;
reactive::Element counted_button(const ButtonProps& props) {
    ++g_button_renders;
    return default_button(props);
}

// A parent that re-renders with equal button props and a handler re-pointed to its newest closure.
reactive::Element form(const FormProps& props) {
    int generation = props.generation.read();
    auto presses = props.presses;
    ButtonProps b;
    b.label = "Go";
    // The hook's handler compares equal from one render to the next while the closure behind it is
    // replaced. A plain lambda here would make the props differ each time, and the button would
    // render again with its parent.
    b.onclick = reactive::use_event_handler([presses, generation](reactive::Event&) { presses.write(generation); });
    return el("div").attr("data-generation", std::to_string(generation)).child(component(counted_button, b));
}

}  // namespace

TEST(Button, EqualPropsDoNotRenderAgainAndTheNewestHandlerRuns) {
    FormProps props{reactive::Signal<int>(0), reactive::Signal<int>(1)};
    g_button_renders = 0;
    TestRenderer r(component(form, props));
    props.generation.write(2);
    r.render();
    // The one render is the mount. The parent has rendered twice by now, the second time with
    // equal button props.
    EXPECT_EQ(g_button_renders, 1);
    r.click("button");
    // The closure from the first render would have written 1, so 2 shows that the click reached
    // the newest one although the button itself did not render again.
    EXPECT_EQ(props.presses.peek(), 2);

    ButtonProps a;
    a.label = "x";
    ButtonProps b = a;
    EXPECT_EQ(a, b);
    b.icon = &shared_ui::asset("icons/minus.svg");
    EXPECT_NE(a, b) << "the icon compares by asset";
    // Back to equal props, so the handler is the only difference in the last comparison.
    b = a;
    b.onclick = [](reactive::Event&) {};
    EXPECT_NE(a, b) << "a fresh handler is a different prop";
}
