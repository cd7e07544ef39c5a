#include "components/popup_button/popup_button.hpp"

#include "components/popup_button/popup_panel.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "components/overlay_press/overlay_press.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "reactive/scope.hpp"
#include "runtime/task.hpp"
#include "runtime/time.hpp"
#include "utility/number_text.hpp"

namespace shared_ui::components {
namespace {

using ElementSignal = reactive::Signal<std::shared_ptr<reactive::MountedElement>>;

// A clipping ancestor must be this much taller than the container to bound the panel.
constexpr double least_panel_room = 124;
// How long a click made before the panel showed waits for it; then it counts as a click outside.
constexpr runtime::Duration early_click_wait = std::chrono::seconds(2);
// How long a placement measured at a press stays good for the click that opens the panel. After
// it, the layout may have moved (a press dragged away, then the button activated by a key).
constexpr runtime::Duration press_placement_life = std::chrono::seconds(1);

// Clicks that reached the overlay while the panel was still hidden, as page points in order. A
// hidden panel takes no pointer input, so a click aimed at its content lands on the overlay
// behind it; it is judged again where it landed once the panel shows. `opening` grows at each
// close, so a wait left from an earlier opening ends quietly.
struct EarlyClicks {
    std::vector<std::pair<double, double>> points;
    std::uint64_t opening = 0;
};

// Where an opening's panel goes in a window of a given width.
struct Placed {
    bool right_aligned = false;
    double max_width = 0;
    PopupPlacement placement;
};

// The placement measured while the button is held: the click that opens the panel comes at the
// release, and a hand holds a press long enough for the page's answers to arrive, so the panel
// can show placed in the frame that opens it rather than one frame later. Taken only by a click
// within `press_placement_life` of its press; `presses` grows at each press, so an answer of an
// earlier press is dropped.
struct PressPlacement {
    std::uint64_t presses = 0;
    std::optional<Placed> placed;
    runtime::TimePoint pressed{};
};

struct PopupState {
    reactive::Signal<bool> right_aligned;
    reactive::Signal<bool> open_up;
    reactive::Signal<std::optional<double>> max_height;
    reactive::Signal<std::optional<double>> max_width;
    reactive::Signal<std::optional<double>> caret_x;  // none: laid out but hidden
    ElementSignal anchor;
    // The overlay's size, which is the window's: kept while the panel is closed, so an opening can
    // be placed at once.
    reactive::Signal<std::optional<std::pair<double, double>>> window_size;
    ElementSignal scroll_element;
    reactive::Signal<bool> scrollable;
    std::shared_ptr<EarlyClicks> early_clicks;
    std::shared_ptr<PressPlacement> press;
};

// Asks the page for the vertical bounds of the panel of the container `anchor`; the question is
// on its way when this returns, so it can travel beside another.
std::shared_ptr<reactive::Evaluator> ask_vertical_bounds(const reactive::MountedElement& anchor) {
    std::shared_ptr<reactive::Evaluator> page = reactive::eval(std::string(popup_placement_script));
    if (!page->send(fmt::format("[{},{}]", utility::shortest(least_panel_room), anchor.id()))) return nullptr;
    return page;
}

// The bounds the page sent, or the overlay's (0 to its height) when it cannot tell.
runtime::Task<std::pair<double, double>> vertical_bounds(std::shared_ptr<reactive::Evaluator> page,
                                                         double window_height) {
    if (page) {
        auto reply = co_await page->recv();
        if (reply) {
            auto bounds = reactive::read_json_pair(*reply);
            if (bounds && *bounds) co_return **bounds;
        }
    }
    co_return std::pair{0.0, window_height};
}

Placed placed_in(const reactive::ClientRect& anchor, std::pair<double, double> bounds, double window_width,
                 bool prefer_up) {
    const bool right_aligned = popup_right_aligned(anchor, window_width);
    return {right_aligned, popup_max_width(anchor, window_width, right_aligned),
            place_popup(anchor, bounds.first, bounds.second, prefer_up)};
}

void show_placed(const PopupState& state, const Placed& placed) {
    state.right_aligned.set_if_different(placed.right_aligned);
    state.max_width.set_if_different(placed.max_width);
    state.open_up.set_if_different(placed.placement.open_up);
    state.max_height.set_if_different(placed.placement.max_height);
    state.caret_x.set_if_different(placed.placement.caret_x);
}

runtime::Task<void> place(PopupState state, reactive::Signal<bool> open, double window_width, double window_height,
                          bool prefer_up) {
    std::shared_ptr<reactive::MountedElement> anchor = state.anchor.peek();
    if (!anchor) co_return;
    // Both questions go to the page at once: the panel waits for one round trip, not two.
    std::shared_ptr<reactive::Evaluator> bounds = ask_vertical_bounds(*anchor);
    auto rect = co_await anchor->client_rect();
    if (!rect) co_return;
    const bool right_aligned = popup_right_aligned(*rect, window_width);
    state.right_aligned.set_if_different(right_aligned);
    state.max_width.set_if_different(popup_max_width(*rect, window_width, right_aligned));
    const std::pair<double, double> room = co_await vertical_bounds(std::move(bounds), window_height);
    if (!open.peek()) co_return;
    show_placed(state, placed_in(*rect, room, window_width, prefer_up));
    EarlyClicks& early = *state.early_clicks;
    if (early.points.empty()) co_return;
    std::string points;
    for (const auto& [x, y] : early.points)
        points += fmt::format("{}[{},{}]", points.empty() ? "" : ",", utility::shortest(x), utility::shortest(y));
    early.points.clear();
    (void)reactive::eval(std::string(popup_early_click_script))->send("[" + points + "]");
}

// Measures the placement for the press numbered `presses`, made while the panel was closed. An
// answer that comes after the click opened the panel shows it at once, as this opening's own
// placement would.
runtime::Task<void> place_at_press(PopupState state, reactive::Signal<bool> open, std::uint64_t presses,
                                   double window_width, double window_height, bool prefer_up) {
    std::shared_ptr<reactive::MountedElement> anchor = state.anchor.peek();
    if (!anchor) co_return;
    PressPlacement& press = *state.press;
    std::shared_ptr<reactive::Evaluator> bounds = ask_vertical_bounds(*anchor);
    auto rect = co_await anchor->client_rect();
    if (!rect) co_return;
    const std::pair<double, double> room = co_await vertical_bounds(std::move(bounds), window_height);
    if (press.presses != presses) co_return;
    const Placed placed = placed_in(*rect, room, window_width, prefer_up);
    if (!open.peek()) {
        press.placed = placed;
        co_return;
    }
    if (!state.caret_x.peek()) show_placed(state, placed);
}

// A click kept for a panel that never showed in time closes it, as the overlay's clicks do.
runtime::Task<void> end_early_wait(std::shared_ptr<EarlyClicks> early, reactive::Signal<bool> open) {
    const std::uint64_t opening = early->opening;
    co_await runtime::sleep(early_click_wait);
    if (early->opening != opening || early->points.empty()) co_return;
    early->points.clear();
    open.write(false);
}

runtime::Task<void> measure_scroll(ElementSignal scroll_element, reactive::Signal<bool> scrollable) {
    std::shared_ptr<reactive::MountedElement> element = scroll_element.peek();
    if (!element) co_return;
    auto size = co_await element->scroll_size();
    if (!size) co_return;
    auto rect = co_await element->client_rect();
    if (!rect) co_return;
    scrollable.set_if_different(size->second > rect->height + 1);
}

}  // namespace

const std::string_view popup_placement_script =
    "const [min, id] = await tarsin.recv();\n"
    "const c = window.interpreter.htmlElement(id);\n"
    "const own = c ? c.getBoundingClientRect().height : 0;\n"
    "let top = 0, bottom = window.innerHeight;\n"
    "for (let p = c; p; p = p.parentElement) {\n"
    "  if (getComputedStyle(p).overflowY !== 'visible') {\n"
    "    const b = p.getBoundingClientRect();\n"
    "    if (b.height < own + min) continue;\n"
    "    top = Math.max(top, b.top);\n"
    "    bottom = Math.min(bottom, b.bottom);\n"
    "  }\n"
    "}\n"
    "tarsin.send([top, bottom]);";

const std::string_view popup_early_click_script =
    "const points = await tarsin.recv();\n"
    "const panel = () => document.querySelector('.popup-button-content');\n"
    "for (let frames = 0; !panel() || getComputedStyle(panel()).visibility !== 'visible'; ++frames) {\n"
    "  if (!panel() || frames > 120) return;\n"
    "  await new Promise(requestAnimationFrame);\n"
    "}\n"
    "for (const [x, y] of points) {\n"
    "  const at = document.elementFromPoint(x, y);\n"
    "  if (!at || at.closest(':disabled')) continue;\n"
    "  at.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, view: window, clientX: x, clientY: y}));\n"
    "}";

bool popup_right_aligned(const reactive::ClientRect& anchor, double window_width) {
    return anchor.x > window_width * 0.5;
}

double popup_max_width(const reactive::ClientRect& anchor, double window_width, bool right_aligned) {
    constexpr double margin = 8;
    constexpr double least = 100;
    const double room = right_aligned ? anchor.x + anchor.width : window_width - anchor.x;
    return std::fmax(room - margin, least);
}

PopupPlacement place_popup(const reactive::ClientRect& anchor, double bounds_top, double bounds_bottom,
                           bool prefer_up) {
    double above = anchor.y - bounds_top;
    double below = bounds_bottom - (anchor.y + anchor.height);
    bool flip = below < std::fmin(above, 320);
    PopupPlacement p;
    p.open_up = prefer_up || flip;
    p.max_height = std::fmax((p.open_up ? above : below) - 24, 100);
    p.caret_x = anchor.width * 0.5;
    return p;
}

reactive::Element popup_button(const PopupButtonProps& props) {
    PopupState state{
        reactive::use_signal(false),
        reactive::use_signal(props.prefer_up),
        reactive::use_signal(std::optional<double>()),
        reactive::use_signal(std::optional<double>()),
        reactive::use_signal(std::optional<double>()),
        reactive::use_signal(std::shared_ptr<reactive::MountedElement>()),
        reactive::use_signal(std::optional<std::pair<double, double>>()),
        reactive::use_signal(std::shared_ptr<reactive::MountedElement>()),
        reactive::use_signal(false),
        reactive::use_hook([] { return std::make_shared<EarlyClicks>(); }),
        reactive::use_hook([] { return std::make_shared<PressPlacement>(); }),
    };
    reactive::Signal<bool> open = props.open;
    // The panel's fields close it on Escape (popup_panel.hpp). Provided once, where they look it up
    // once; it follows the flag the caller passes.
    PopupPanel& panel = *reactive::use_hook([&] { return &reactive::provide_context(PopupPanel{open}); });
    panel.open = open;
    // Every opening starts hidden, without a height limit, on the preferred side, and is placed at
    // once in the window whose size the overlay gave: what the page measures (the container and its
    // clipping ancestors) is there before the panel, so the questions travel while it comes in.
    reactive::use_effect([state, open, prefer_up = props.prefer_up] {
        if (open.read()) {
            keep_overlay_press_rule();
            if (const auto size = state.window_size.peek())
                reactive::spawn(place(state, open, size->first, size->second, prefer_up));
            return;
        }
        state.early_clicks->points.clear();
        ++state.early_clicks->opening;
        state.caret_x.set_if_different(std::nullopt);
        state.max_height.set_if_different(std::nullopt);
        state.max_width.set_if_different(std::nullopt);
        state.open_up.set_if_different(prefer_up);
    });

    ButtonProps button;
    button.label = props.label;
    button.tooltip = props.tooltip;
    runtime::UiExecutor* executor = &reactive::current_scope().executor();
    button.onmousedown =
        reactive::use_event_handler([state, open, executor, prefer_up = props.prefer_up](reactive::Event&) {
            const auto size = state.window_size.peek();
            if (open.peek() || !size) return;
            PressPlacement& press = *state.press;
            press.placed.reset();
            press.pressed = executor->clock().now();
            reactive::spawn(place_at_press(state, open, ++press.presses, size->first, size->second, prefer_up));
        });
    button.onclick = reactive::use_event_handler([state, open, executor](reactive::Event&) {
        PressPlacement& press = *state.press;
        if (!open.peek() && press.placed && executor->clock().now() - press.pressed <= press_placement_life)
            show_placed(state, *press.placed);
        press.placed.reset();
        open.write(!open.peek());
    });
    button.icon = props.icon;
    button.toggled = props.toggled;
    button.flat = props.flat;
    button.align = LabelAlign::Center;

    reactive::ElementBuilder container = reactive::el("div");
    container.cls("popup-button-container")
        .on("mounted",
            [anchor = state.anchor](reactive::Event& e) {
                if (const auto* mounted = e.data<reactive::MountedData>()) anchor.write(mounted->element);
            })
        .child(reactive::component(default_button, std::move(button)));
    // The overlay stays in the page while the panel is closed, letting the pointer through: without
    // a compositor, a layer over the whole window that comes and goes has the whole window repainted
    // each time, while one that only starts catching the pointer changes no pixel. Its size is the
    // window's; a change of it while open places the panel again.
    const bool is_open = open.read();
    container.child(
        reactive::el("div")
            .cls(is_open ? "popup-button-overlay press-overlay open" : "popup-button-overlay press-overlay")
            .on("resize",
                [state, open, prefer_up = props.prefer_up](reactive::Event& e) {
                    const auto* resize = e.data<reactive::ResizeData>();
                    if (!resize || !resize->border_box_size) return;
                    auto [width, height] = *resize->border_box_size;
                    state.window_size.write(std::pair{width, height});
                    state.press->placed.reset();
                    if (open.peek()) reactive::spawn(place(state, open, width, height, prefer_up));
                })
            .on("click", [state, open](reactive::Event& e) {
                const auto* mouse = e.data<reactive::MouseData>();
                if (state.caret_x.peek() || !mouse) {
                    open.write(false);
                    return;
                }
                EarlyClicks& early = *state.early_clicks;
                if (early.points.empty()) reactive::spawn(end_early_wait(state.early_clicks, open));
                early.points.emplace_back(mouse->client_x, mouse->client_y);
            }));
    if (!is_open) return std::move(container.child(reactive::placeholder()));

    std::optional<double> max_height = state.max_height.read();
    std::optional<double> caret_x = state.caret_x.read();
    std::optional<double> max_width = state.max_width.read();
    std::string style = max_height ? fmt::format("max-height: {}px;", utility::shortest(*max_height)) : std::string();
    if (max_width) style += fmt::format("max-width: {}px;", utility::shortest(*max_width));
    style += caret_x ? fmt::format("--caret-x: {}px; visibility: visible;", utility::shortest(*caret_x)) : "visibility: hidden;";
    auto measure = [state](reactive::Event&) {
        reactive::spawn(measure_scroll(state.scroll_element, state.scrollable));
    };

    // Escape typed anywhere in the panel closes it, after the field it was typed in has dropped what
    // it holds (popup_panel.hpp). One handler for every field, whoever wrote it.
    auto escape = [open](reactive::Event& e) {
        const auto* key = e.data<reactive::KeyboardData>();
        if (key && !key->is_composing && key->key == "Escape") open.write(false);
    };
    container
        .child(reactive::el("div")
                   .cls(fmt::format("popup-button-content {} {}", state.right_aligned.read() ? "right-aligned" : "",
                                    state.open_up.read() ? "open-up" : ""))
                   .attr("style", std::move(style))
                   .on("keydown", std::move(escape))
                   .child(reactive::el("div")
                              .cls(fmt::format("popup-button-scroll {}", state.scrollable.read() ? "scrollable" : ""))
                              .on("mounted",
                                  [state, measure](reactive::Event& e) {
                                      if (const auto* mounted = e.data<reactive::MountedData>())
                                          state.scroll_element.write(mounted->element);
                                      measure(e);
                                  })
                              .on("resize", measure)
                              .child(props.children)));
    return container;
}

}  // namespace shared_ui::components
