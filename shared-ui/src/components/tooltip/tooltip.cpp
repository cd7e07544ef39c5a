#include "components/tooltip/tooltip.hpp"

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>

#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "reactive/mounted_element.hpp"
#include "utility/number_text.hpp"

namespace shared_ui::components {

std::atomic<std::uint64_t> hover_generation{0};

namespace {

using reactive::MountedElement;
using ElementHandle = std::shared_ptr<MountedElement>;

// Frees the box's width, measures its text and fixes the width to that, rounded up to whole
// pixels, so wrapped text does not leave the box wider than its longest line. Freed, the box is as
// wide as its text up to its max-width wherever it stands: left where its last show placed it, near
// the window's right edge, an automatic width would have wrapped it after a word or two. Scripts and the
// render's edits reach the page on separate channels, so it first waits (a second at most) until
// the box holds the text being placed: measured before, a first show of a text was fixed at the
// old text's width (a column as narrow as the padding, running off the window).
std::string shrink_wrap_script(std::string_view text) {
    return "const text = " + reactive::script_json_string(text) +
           "; for (let i = 0; i < 60; ++i) { const t = document.querySelector('.tooltip'); "
           "if (t && t.textContent === text) break; await new Promise(r => setTimeout(r, 16)); } "
           "const el = document.querySelector('.tooltip'); el.style.width = 'max-content'; const r = document.createRange(); "
           "r.selectNodeContents(el); el.style.width = Math.ceil(r.getBoundingClientRect().width) + 'px';";
}
constexpr const char* window_height_script = "tarsin.send(window.innerHeight)";
// Used when the page does not say how high the window is.
constexpr float fallback_window_height = 800;
// Room kept between the anchor and the window's bottom edge when placing below.
constexpr float below_margin = 8;

reactive::Lens<bool> visible_of(const TooltipStore& store) { return store.lens().field(&TooltipState::visible, 0); }
reactive::Lens<std::string> text_of(const TooltipStore& store) { return store.lens().field(&TooltipState::text, 1); }

runtime::Task<float> window_height() {
    auto evaluation = reactive::eval(window_height_script);
    auto sent = co_await evaluation->recv();
    if (!sent) co_return fallback_window_height;
    auto number = reactive::read_json_number(*sent);
    if (!number || !*number) co_return fallback_window_height;
    co_return static_cast<float>(**number);
}

// Places the tooltip for one show. A newer placement does not cancel this one: each writes left
// and top as it gets there, and the last write stands.
runtime::Task<void> position_tooltip(std::string text, float anchor_x, float anchor_bottom, float anchor_top,
                                     reactive::Signal<ElementHandle> tooltip_element,
                                     reactive::Signal<std::string> left, reactive::Signal<std::string> top) {
    // Its result and errors do not matter: the measurement below sees whatever width it left.
    (void)co_await reactive::eval(shrink_wrap_script(text))->join();
    ElementHandle element = tooltip_element.peek();
    if (!element) co_return;
    auto rect = co_await element->client_rect();
    if (!rect) co_return;
    auto width = static_cast<float>(rect->width);
    auto height = static_cast<float>(rect->height);
    left.write(tooltip_left(anchor_x, width));
    float window = co_await window_height();
    top.write(tooltip_top(anchor_top, anchor_bottom, height, window));
}

}  // namespace

std::string tooltip_left(float anchor_x, float width) {
    return fmt::format("clamp(var(--padding), {}px, calc(100vw - {}px - var(--padding)))",
                       utility::shortest(anchor_x - 0.5f * width), utility::shortest(width));
}

std::string tooltip_top(float anchor_top, float anchor_bottom, float height, float window_height) {
    if (anchor_bottom + below_margin + height > window_height)
        return fmt::format("calc({}px - var(--padding) - {}px)", utility::shortest(anchor_top),
                           utility::shortest(height));
    return fmt::format("calc({}px + var(--padding))", utility::shortest(anchor_bottom));
}

std::optional<TooltipStore> use_tooltip_store() {
    if (TooltipStore* store = reactive::try_use_context<TooltipStore>()) return *store;
    return std::nullopt;
}

runtime::Task<void> tooltip_show_future(std::string text, ElementHandle element, std::optional<TooltipStore> store) {
    if (!store || !element || text.empty()) co_return;
    const std::uint64_t generation = hover_generation.fetch_add(1) + 1;
    auto rect = co_await element->client_rect();
    if (!rect) co_return;
    if (hover_generation.load() != generation) co_return;
    show_tooltip_at(*store, *rect, std::move(text));
}

void show_tooltip_at(const TooltipStore& store, const reactive::ClientRect& rect, std::string text) {
    // The anchors are computed in 32-bit floats, as the store keeps them.
    store.update([&](TooltipState& state) {
        auto x = static_cast<float>(rect.x);
        auto y = static_cast<float>(rect.y);
        state.anchor_x = x + static_cast<float>(rect.width) * 0.5f;
        state.anchor_top = y;
        state.anchor_bottom = y + static_cast<float>(rect.height);
        state.text = std::move(text);
        state.visible = true;
    });
}

void hide_tooltip(const std::optional<TooltipStore>& store) {
    hover_generation.fetch_add(1);
    if (store) visible_of(*store).write(false);
}

reactive::EventHandler tooltip_hide_on_leave(std::optional<TooltipStore> store) {
    return [store = std::move(store)](reactive::Event&) { hide_tooltip(store); };
}

reactive::Element global_tooltip(const GlobalTooltipProps&) {
    const TooltipStore& store = reactive::use_context<TooltipStore>();
    auto tooltip_element = reactive::use_signal(ElementHandle());
    auto left = reactive::use_signal(std::string("0px"));
    auto top = reactive::use_signal(std::string("0px"));

    // Each show writes every field at once, so each show places the tooltip once.
    reactive::use_effect([store, tooltip_element, left, top] {
        bool visible = visible_of(store).read();
        std::string text = text_of(store).read();
        if (!visible) return;
        auto lens = store.lens();
        float anchor_x = lens.field(&TooltipState::anchor_x, 2).read();
        float anchor_top = lens.field(&TooltipState::anchor_top, 3).read();
        float anchor_bottom = lens.field(&TooltipState::anchor_bottom, 4).read();
        reactive::spawn(position_tooltip(std::move(text), anchor_x, anchor_bottom, anchor_top, tooltip_element, left, top));
    });

    bool visible = visible_of(store).read();
    return reactive::el("div")
        .static_attr("class", "tooltip")
        .on("mounted",
            [tooltip_element](reactive::Event& event) {
                if (const auto* mounted = event.data<reactive::MountedData>()) tooltip_element.write(mounted->element);
            })
        .style("left", left.read())
        .style("top", top.read())
        .style("opacity", visible ? "1" : "0")
        .text(text_of(store).read());
}

reactive::Element hint_span(const HintSpanProps& props) {
    std::optional<TooltipStore> store = use_tooltip_store();
    auto hovered_element = reactive::use_signal(ElementHandle());
    return reactive::el("span")
        .cls(props.class_name)
        .on("mounted",
            [hovered_element](reactive::Event& event) {
                if (const auto* mounted = event.data<reactive::MountedData>()) hovered_element.write(mounted->element);
            })
        .on("pointerenter",
            [store, hovered_element, text = props.text](reactive::Event& event) {
                const auto* pointer = event.data<reactive::PointerData>();
                if (pointer == nullptr || pointer->pointer_type != "mouse") return;
                reactive::spawn(tooltip_show_future(text, hovered_element.peek(), store));
            })
        .on("mouseleave", tooltip_hide_on_leave(store))
        .child(props.children);
}

}  // namespace shared_ui::components
