#include "components/dropdown/dropdown.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "components/button/button.hpp"
#include "components/overlay_press/overlay_press.hpp"
#include "reactive/component.hpp"
#include "reactive/component_hooks.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"
#include "reactive/scope.hpp"
#include "runtime/task.hpp"
#include "utility/number_text.hpp"

namespace shared_ui::components {
namespace {

constexpr double fallback_window_width = 1280;
constexpr double fallback_window_height = 800;

using AnchorSignal = reactive::Signal<std::shared_ptr<reactive::MountedElement>>;

// Asks the page for the window's inner size; the question is on its way when this returns, so it
// travels beside the anchor's.
std::shared_ptr<reactive::Evaluator> ask_window_size() {
    return reactive::eval("tarsin.send([window.innerWidth, window.innerHeight])");
}

// The size the page sent, or 1280 x 800 when it cannot tell.
runtime::Task<std::pair<double, double>> window_size(std::shared_ptr<reactive::Evaluator> page) {
    auto reply = co_await page->recv();
    if (reply) {
        auto size = reactive::read_json_pair(*reply);
        if (size && *size) co_return **size;
    }
    co_return std::pair{fallback_window_width, fallback_window_height};
}

runtime::Task<void> open_list(DropdownSignal window, AnchorSignal anchor, std::vector<DropdownOption> options,
                              std::string value, DropdownSelectHandler on_select) {
    std::shared_ptr<reactive::MountedElement> element = anchor.peek();
    if (!element) co_return;
    // Both questions go to the page at once: the list waits for one round trip, not two.
    std::shared_ptr<reactive::Evaluator> size = ask_window_size();
    auto rect = co_await element->client_rect();
    if (!rect) co_return;
    auto [width, height] = co_await window_size(std::move(size));
    window.write(OpenDropdown{std::move(options), std::move(value), std::move(on_select),
                              place_dropdown(*rect, width, height)});
}

std::string button_label(const DropdownProps& props) {
    if (props.text) return *props.text;
    for (const DropdownOption& option : props.options)
        if (option.value == props.value) return option.label;
    return {};
}

}  // namespace

DropdownPlacement place_dropdown(const reactive::ClientRect& anchor, double window_width, double window_height) {
    constexpr double side_margin = 8;
    constexpr double gap = 4;
    constexpr double tallest = 320;
    constexpr double lowest = 80;
    // fmin and fmax ignore a NaN operand, so a NaN limit leaves the other value.
    DropdownPlacement p;
    p.min_width = std::fmax(anchor.width, 160);
    p.left = std::fmax(std::fmin(anchor.x, window_width - p.min_width - side_margin), side_margin);
    if (std::isfinite(window_width)) p.max_width = std::fmax(window_width - p.left - side_margin, p.min_width);
    double below = window_height - (anchor.y + anchor.height) - gap - side_margin;
    double above = anchor.y - gap - side_margin;
    p.upward = below < above && below < std::fmin(above, tallest);
    p.offset = p.upward ? window_height - anchor.y + gap : anchor.y + anchor.height + gap;
    p.max_height = std::fmax(std::fmin(p.upward ? above : below, tallest), lowest);
    return p;
}

std::string dropdown_list_style(const DropdownPlacement& p) {
    using utility::shortest;
    std::string vertical = p.upward ? fmt::format("top: auto; bottom: {}px;", shortest(p.offset))
                                    : fmt::format("top: {}px; bottom: auto;", shortest(p.offset));
    std::string style = fmt::format("left: {}px; {} min-width: {}px; max-height: {}px;", shortest(p.left), vertical,
                                    shortest(p.min_width), shortest(p.max_height));
    if (p.max_width > 0) style += fmt::format(" max-width: {}px;", shortest(p.max_width));
    return style;
}

DropdownSignal provide_dropdown_signal() {
    bool created = false;
    DropdownSignal& signal = reactive::use_hook([&] {
        created = true;
        return DropdownSignal(std::optional<OpenDropdown>{});
    });
    if (created) reactive::provide_context(signal);
    return signal;
}

bool close_dropdown() {
    reactive::Scope* scope = reactive::Scope::current();
    DropdownSignal* window = scope ? scope->find_context<DropdownSignal>() : nullptr;
    if (!window || !window->peek()) return false;
    window->write(std::nullopt);
    return true;
}

reactive::Element dropdown(const DropdownProps& props) {
    DropdownSignal* found = reactive::try_use_context<DropdownSignal>();
    std::optional<DropdownSignal> window = found ? std::optional(*found) : std::nullopt;
    AnchorSignal anchor = reactive::use_signal(std::shared_ptr<reactive::MountedElement>());
    // Removing the dropdown closes the list it opened, and only that one: the open list names its
    // owner by the handler it reports to.
    reactive::use_drop([window, on_select = props.on_select] {
        if (!window) return;
        const std::optional<OpenDropdown>& open = window->peek();
        if (open && open->on_select == on_select) window->write(std::nullopt);
    });

    reactive::EventHandler on_mounted = reactive::use_event_handler([anchor](reactive::Event& e) {
        if (const auto* mounted = e.data<reactive::MountedData>()) anchor.write(mounted->element);
    });
    reactive::EventHandler on_click = reactive::use_event_handler([window, anchor, props](reactive::Event&) {
        if (!window) return;
        // Any open list closes first, this dropdown's or another's; the click opens nothing then.
        if (window->peek()) {
            window->write(std::nullopt);
            return;
        }
        reactive::spawn(open_list(*window, anchor, props.options, props.value, props.on_select));
    });

    ButtonProps button;
    button.flat = FlatStyle::Raised;
    button.label = button_label(props);
    button.chevron = true;
    button.align = LabelAlign::Center;
    button.onclick = on_click;
    return reactive::el("div")
        .cls(std::string("dropdown-container dropdown no-min-width ") + (props.fill ? "fill" : ""))
        .on("mounted", on_mounted)
        .child(reactive::component(default_button, std::move(button)));
}

reactive::Element global_dropdown(const GlobalDropdownProps&) {
    DropdownSignal window = reactive::use_context<DropdownSignal>();
    reactive::use_effect([window] {
        if (window.read()) keep_overlay_press_rule();
    });
    std::optional<OpenDropdown> open = window.read();
    // The overlay stays in the page while no list is open, letting the pointer through: without a
    // compositor, a layer over the whole window that comes and goes has the whole window repainted
    // each time, while one that only starts catching the pointer changes no pixel.
    reactive::ElementBuilder overlay =
        reactive::el("div")
            .cls(open ? "dropdown-overlay dropdown-global-overlay press-overlay open"
                      : "dropdown-overlay dropdown-global-overlay press-overlay")
            .on("click", [window](reactive::Event&) { window.write(std::nullopt); });
    // The overlay and the list are siblings; the wrapper makes no box of its own.
    reactive::ElementBuilder wrapper = reactive::el("div");
    wrapper.attr("style", "display: contents;").child(std::move(overlay));
    if (!open) return wrapper;

    reactive::ElementBuilder list = reactive::el("div");
    list.cls("dropdown-content dropdown-global").attr("style", dropdown_list_style(open->placement));
    for (const DropdownOption& option : open->options) {
        list.child(reactive::el("div")
                       .cls(option.value == open->value ? "dropdown-link dropdown-current" : "dropdown-link")
                       .on("click",
                           [window, on_select = open->on_select, option](reactive::Event&) {
                               window.write(std::nullopt);
                               on_select(option);
                           })
                       .child(reactive::el("div").cls("label nowrap-elipsis").text(option.label)));
    }
    return std::move(wrapper.child(std::move(list)));
}

reactive::VNode fill_dropdown(std::vector<DropdownOption> options, std::string value, DropdownSelectHandler on_select,
                              std::optional<std::string> text, std::optional<std::string> key) {
    DropdownProps props;
    props.options = std::move(options);
    props.value = std::move(value);
    props.text = std::move(text);
    props.on_select = std::move(on_select);
    props.fill = true;
    return reactive::component(dropdown, std::move(props), std::move(key));
}

}  // namespace shared_ui::components
