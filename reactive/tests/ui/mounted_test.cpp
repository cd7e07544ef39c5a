// Mounted-element handles and script evaluation as components use them (a slider's touch area
// measures itself when mounted and on every resize, and blurs the range input with a script).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/test_renderer.hpp"

using namespace reactive;

namespace {

// Mounts a component that shows its own element's position and width, then checks the helpers that
// write script text and read JSON results. The mounted handler stores the element's handle in a
// signal and starts measure; each resize starts measure again, and the next render shows the
// numbers it wrote. A pointerup evaluates a script, which the test reads back from the renderer's
// page.
struct TrackProps {
    bool operator==(const TrackProps&) const = default;
};

runtime::Task<void> measure(Signal<std::shared_ptr<MountedElement>> area, Signal<double> left, Signal<double> width) {
    // This local copy of the shared pointer keeps the element alive while the coroutine waits for
    // the rectangle.
    std::shared_ptr<MountedElement> element = area.peek();
    if (!element) co_return;
    auto rect = co_await element->client_rect();
    if (!rect) co_return;  // a failed measurement leaves the old one
    left.write(rect->x);
    width.write(rect->width);
}

Element track(const TrackProps&) {
    auto area = use_signal(std::shared_ptr<MountedElement>());
    auto left = use_signal(0.0);
    auto width = use_signal(0.0);
    return el("div")
        .cls("slider-touch")
        .on("mounted",
            [=](Event& e) {
                // The handle must be stored before measure starts, since measure returns at once
                // when area is empty.
                area.write(e.data<MountedData>()->element);
                spawn(measure(area, left, width));
            })
        .on("resize", [=](Event&) { spawn(measure(area, left, width)); })
        .on("pointerup",
            [](Event&) {
                (void)eval(
                    "if (document.activeElement && document.activeElement.type === 'range') "
                    "document.activeElement.blur();");
            })
        .text(std::to_string(static_cast<int>(left.read())) + "+" + std::to_string(static_cast<int>(width.read())));
}

}  // namespace

TEST(MountedElements, HandlersMeasureThroughTheHandleAndEvaluateScripts) {
    TestRenderer r(component(track, TrackProps{}));
    r.render();
    EXPECT_EQ(r.html(), "<div class=\"slider-touch\">0+0</div>") << "mounted, but the page had no rectangle yet";

    // Setting the rectangle does not start a measurement; the resize below does. Of {10, 5, 200,
    // 30} only x and width are shown, giving "10+200".
    r.set_client_rect(".slider-touch", {10, 5, 200, 30});
    r.dispatch(".slider-touch", "resize");
    r.render();
    EXPECT_EQ(r.html(), "<div class=\"slider-touch\">10+200</div>");

    r.dispatch(".slider-touch", "pointerup");
    ASSERT_EQ(r.page().scripts.size(), 1u);
    EXPECT_EQ(r.page().scripts[0],
              "if (document.activeElement && document.activeElement.type === 'range') document.activeElement.blur();");
}

TEST(ScriptText, HelpersQuoteValuesForScripts) {
    EXPECT_EQ(script_json_string("a \"b\"\n\\"), "\"a \\\"b\\\"\\n\\\\\"");
    EXPECT_EQ(script_single_quoted("it's C:\\x"), "'it\\'s C:\\\\x'");
    EXPECT_EQ(script_bool(false), "false");
    EXPECT_EQ(read_json_number("12").value(), 12.0);
    EXPECT_EQ(read_json_number("-3").value(), -3.0);
    // A JSON null is a successful read with no number in it, whereas a pair of nulls below is an
    // error.
    EXPECT_FALSE(read_json_number("null").value().has_value());
    EXPECT_EQ(read_json_pair("[0, 250.5]").value(), (std::pair<double, double>{0, 250.5}));
    EXPECT_FALSE(read_json_pair("[null, null]").has_value());
    EXPECT_EQ(read_json_pair("{").error().kind, EvalError::Kind::deserialize);
}
