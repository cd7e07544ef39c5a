#include "components/button/button.hpp"

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <utility>

#include "components/tooltip/tooltip.hpp"
#include "reactive/event_data.hpp"
#include "reactive/hooks.hpp"

namespace shared_ui::components {
namespace {

using ElementHandle = std::shared_ptr<reactive::MountedElement>;

std::string_view flat_class(FlatStyle flat) {
    switch (flat) {
        case FlatStyle::Flat: return "flat";
        case FlatStyle::FlatMini: return "flat mini";
        case FlatStyle::Raised: break;
    }
    return "";
}

std::string_view align_class(LabelAlign align) {
    switch (align) {
        case LabelAlign::Left: return "text-left";
        case LabelAlign::Right: return "text-right";
        case LabelAlign::Center: break;
    }
    return "text-center";
}

// What one button instance keeps between renders. Handlers and the removal guard share it.
struct HoverState {
    std::optional<TooltipStore> tooltip_store;
    ElementHandle hovered_element;
    bool hovered = false;
};

// A touch or pen pointer shows nothing; a mouse shows the tooltip (which itself does nothing for
// an empty text, a missing element or a window without tooltips).
runtime::Task<void> show_on_enter(bool mouse, std::string text, ElementHandle element,
                                  std::optional<TooltipStore> store) {
    if (!mouse) co_return;
    co_await tooltip_show_future(std::move(text), std::move(element), std::move(store));
}

}  // namespace

reactive::Element default_button(const ButtonProps& props) {
    std::optional<TooltipStore> tooltip_store = use_tooltip_store();
    std::shared_ptr<HoverState> state = reactive::use_hook([&] {
        auto made = std::make_shared<HoverState>();
        made->tooltip_store = tooltip_store;
        return made;
    });
    // A tooltip never outlives the button that showed it.
    reactive::use_drop([state] {
        if (state->hovered) hide_tooltip(state->tooltip_store);
    });

    const bool has_store = state->tooltip_store.has_value();
    auto button = reactive::el("button");
    button.cls(fmt::format("button horizontal {} {} {} {} {}", props.toggled ? "toggled" : "", flat_class(props.flat),
                           props.tooltip.empty() ? "" : "hint", props.fill ? "fill" : "", props.class_name))
        .attr("disabled", props.disabled)
        .attr("title", has_store ? std::string() : props.tooltip)
        .on("mounted",
            [state](reactive::Event& event) {
                if (!state->tooltip_store) return;
                if (const auto* mounted = event.data<reactive::MountedData>())
                    state->hovered_element = mounted->element;
            })
        // A press hides the tooltip before the button acts: what the press opens (a popup, a menu,
        // a dropdown) takes the place where the tooltip stood, and the pointer is still on the
        // button, so no leave would come to hide it.
        // A disabled button with a tooltip takes the pointer (button.css) so that its hover shows the
        // tooltip; what its presses and clicks would do is refused here as well as by the browser.
        .on("mousedown",
            [state, handler = props.onmousedown, disabled = props.disabled](reactive::Event& event) {
                if (state->hovered) hide_tooltip(state->tooltip_store);
                const auto* mouse = event.data<reactive::MouseData>();
                if (!disabled && mouse != nullptr && mouse->trigger_button() == reactive::MouseButton::primary) handler(event);
            })
        .on("click",
            [state, handler = props.onclick, disabled = props.disabled](reactive::Event& event) {
                if (state->hovered) hide_tooltip(state->tooltip_store);
                if (!disabled) handler(event);
            })
        .on("blur", [handler = props.onblur](reactive::Event& event) { handler(event); });

    // Hover is reported only by a button that can show a tooltip of its own: the page waits for the
    // application to answer each report, and one the pointer makes while a new window maps under
    // it stalls that window's first frame by half a second. A button whose tooltip went away while
    // hovered keeps hearing its leave, to hide what it showed.
    const bool shows_tooltip = has_store && !props.tooltip.empty();
    if (shows_tooltip) {
        button.on("pointerenter", [state, text = props.tooltip](reactive::Event& event) {
            const auto* pointer = event.data<reactive::PointerData>();
            const bool mouse = pointer != nullptr && pointer->pointer_type == "mouse";
            if (mouse) state->hovered = true;
            reactive::spawn(show_on_enter(mouse, text, state->hovered_element, state->tooltip_store));
        });
    }
    if (shows_tooltip || state->hovered) {
        button.on("mouseleave", [state](reactive::Event&) {
            state->hovered = false;
            hide_tooltip(state->tooltip_store);
        });
    }
    if (props.icon != nullptr) {
        auto image = reactive::el("img");
        image.attr("draggable", "false");
        // The image itself is not drawn (button.css); the page head's rule for this source gives the
        // element its mask.
        if (props.icon_mask) image.cls("icon-mask");
        button.child(image.attr("src", served_path(*props.icon)));
    }
    if (!props.label.empty() || props.chevron)
        button.child(reactive::el("div")
                         .cls(fmt::format("label no-min-width nowrap-elipsis fill {}", align_class(props.align)))
                         .text(props.label));
    if (props.chevron) {
        static const std::string chevron_src = served_path(asset("icons/chevron-down.svg"));
        button.child(reactive::el("img")
                         .attr("draggable", "false")
                         .cls("padding-right")
                         .attr("src", chevron_src));
    }
    return reactive::Element(button.build());
}

}  // namespace shared_ui::components
