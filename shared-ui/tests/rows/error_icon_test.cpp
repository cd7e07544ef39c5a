// The status icon: its element per severity, and the tooltip it shows and hides.
#include <gtest/gtest.h>

#include <string>

#include "assets/assets.hpp"
#include "components/error_icon/error_icon.hpp"
#include "components/tooltip/tooltip.hpp"
#include "reactive/component.hpp"
#include "reactive/event_data.hpp"
#include "reactive/test_renderer.hpp"

using namespace shared_ui;
using namespace shared_ui::components;
using reactive::component;
using reactive::el;
using reactive::TestRenderer;

namespace {

// The other event fields keep their defaults, so in these tests the icon's reaction can depend
// only on the pointer type and on the client rect set beforehand.
reactive::PointerData pointer(std::string type) {
    reactive::PointerData p;
    p.pointer_type = std::move(type);
    return p;
}

// The signal copied in here shares its value with IconWindow::shown: the tests write the window's
// member and expect the strip to follow.
struct StripProps {
    reactive::Signal<bool> shown;
    RowIndicator indicator;
    friend bool operator==(const StripProps&, const StripProps&) = default;
};

// A row's strip that holds the icon while `shown` is true.
reactive::Element strip(const StripProps& props) {
    // Reading the signal during the render ties the strip to it, so a later write followed by
    // render() swaps the icon for the empty element and tears the icon down.
    return el("div").cls("strip").child(props.shown.read() ? reactive::Element(component(error_icon, props.indicator))
                                                           : reactive::Element());
}

// Declaration order counts: members are initialised top to bottom, and building `r` uses both
// `store` and `shown`. The tests watch the same store that is handed to the tree as root context.
struct IconWindow {
    TooltipStore store;
    reactive::Signal<bool> shown{true};
    TestRenderer r;
    explicit IconWindow(RowIndicator indicator)
        : r(component(strip, StripProps{shown, indicator}),
            [&](reactive::VirtualDom& dom) { dom.provide_root_context(store); }) {}
};

}  // namespace

TEST(ErrorIcon, ElementPerSeverity) {
    const Asset& pin = asset("icons/pin.svg");
    const std::string url = served_path(pin);
    const std::string style =
        "mask: url(" + url + ") center / contain no-repeat; -webkit-mask: url(" + url + ") center / contain no-repeat";
    struct Case {
        IndicatorSeverity severity;
        const char* cls;
    };
    // The odd spaces are part of the expected text: the base class is followed by one slot for
    // "warning" and one for "info", and an empty slot still leaves its space. Error fills neither,
    // hence two trailing spaces.
    const Case cases[] = {
        {IndicatorSeverity::Error, "icon-error  "},
        {IndicatorSeverity::Warning, "icon-error warning "},
        {IndicatorSeverity::Info, "icon-error  info"},
    };
    for (const Case& c : cases) {
        TestRenderer r(component(error_icon, RowIndicator{&pin, c.severity, "Pinned"}));
        EXPECT_EQ(r.html(), "<div class=\"" + std::string(c.cls) + "\" style=\"" + style + "\"></div>");
    }
}

TEST(ErrorIcon, MouseHoverShowsTheTextAndLeavingHidesIt) {
    IconWindow w({&asset("icons/file-x.svg"), IndicatorSeverity::Error, "Audio file not found"});
    // Set before any hover, because the expected tooltip position is worked out from this
    // rectangle.
    w.r.set_client_rect(".icon-error", {100, 40, 14, 14});
    w.r.dispatch(".icon-error", "pointerenter", pointer("touch"));
    w.r.dispatch(".icon-error", "pointerenter", pointer("pen"));
    EXPECT_EQ(w.store.peek(), TooltipState{}) << "touch and pen show no tooltip";

    w.r.dispatch(".icon-error", "pointerenter", pointer("mouse"));
    // From the rectangle {100, 40, 14, 14}: 107 is the horizontal middle (100 + 14/2), 40 the top
    // edge and 54 the bottom edge (40 + 14).
    EXPECT_EQ(w.store.peek(), (TooltipState{true, "Audio file not found", 107, 40, 54}));
    w.r.dispatch(".icon-error", "mouseleave");
    EXPECT_FALSE(w.store.peek().visible);
}

TEST(ErrorIcon, RemovedWhileHoveredHidesTheTooltip) {
    IconWindow w({&asset("icons/telescope.svg"), IndicatorSeverity::Warning, "Analyzing audio file"});
    w.r.set_client_rect(".icon-error", {0, 0, 10, 10});
    w.r.dispatch(".icon-error", "pointerenter", pointer("mouse"));
    // Stops the test here if the hover had no effect; otherwise the final check would pass on a
    // tooltip that was never shown.
    ASSERT_TRUE(w.store.peek().visible);
    // No mouseleave is dispatched, so the hiding has to come from the icon's removal, which
    // happens in the render after this write.
    w.shown.write(false);
    w.r.render();
    EXPECT_EQ(w.r.html_of(".icon-error"), "");
    EXPECT_FALSE(w.store.peek().visible) << "the icon went from under the pointer";
}

TEST(ErrorIcon, RemovedWhenNotHoveredLeavesAnotherTooltipAlone) {
    IconWindow w({&asset("icons/lock.svg"), IndicatorSeverity::Info, "Cue is locked"});
    w.r.set_client_rect(".icon-error", {0, 0, 10, 10});
    w.r.dispatch(".icon-error", "pointerenter", pointer("mouse"));
    w.r.dispatch(".icon-error", "mouseleave");
    // Written straight to the store after the icon's own hover has ended. An icon that cleared the
    // store on every removal, hovered or not, would hide this foreign tooltip and fail the check
    // below.
    w.store.lens().write(TooltipState{true, "Another control", 1, 2, 3});  // shown by something else since
    w.shown.write(false);
    w.r.render();
    EXPECT_TRUE(w.store.peek().visible);
}
