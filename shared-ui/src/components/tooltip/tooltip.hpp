#pragma once
// The one tooltip of a window. Controls never draw a tooltip of their own: on a mouse hover they
// run `tooltip_show_future`, which measures the hovered element and publishes its text and
// position in the window's `TooltipState` store; on leave they call `hide_tooltip`.
// `global_tooltip`, rendered once by the window root, shrink-wraps the box to its text and
// places it centred above or below the hovered element, clamped to the window.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "reactive/element.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/store.hpp"
#include "runtime/task.hpp"

namespace shared_ui::components {

// Fields are addressed in store paths by their declaration index (0 to 4).
struct TooltipState {
    bool visible = false;
    std::string text;
    float anchor_x = 0;       // horizontal centre of the hovered element, viewport CSS pixels
    float anchor_top = 0;     // its top edge
    float anchor_bottom = 0;  // its bottom edge
    friend bool operator==(const TooltipState&, const TooltipState&) = default;
};

// One per window, provided by the window root in its component context.
using TooltipStore = reactive::Store<TooltipState>;

// Raised by every show and every hide in the whole process; a show publishes only while the
// counter still holds the value its own increment produced. Windows share it, so a hover in one
// window also cancels a pending show in another.
extern std::atomic<std::uint64_t> hover_generation;

// The window's store, looked up once per component instance; none in a window without tooltips.
std::optional<TooltipStore> use_tooltip_store();

// Measures `element` and shows `text` at it. Does nothing for an empty text, a missing element
// or store, a failed measurement, or when a later show or hide came while it measured. Spawn it
// from the hover handler: the scope runs it up to the measurement right there, so a leave that
// follows always counts after this show and cancels it.
runtime::Task<void> tooltip_show_future(std::string text, std::shared_ptr<reactive::MountedElement> element,
                                        std::optional<TooltipStore> store);

// Publishes `text` at the element whose client rectangle is `rect`, in one write of the store.
void show_tooltip_at(const TooltipStore& store, const reactive::ClientRect& rect, std::string text);

// Cancels pending shows and fades the tooltip out where it is (its text and anchors stay).
void hide_tooltip(const std::optional<TooltipStore>& store);
// A mouse-leave handler that does nothing but hide_tooltip.
reactive::EventHandler tooltip_hide_on_leave(std::optional<TooltipStore> store);

struct GlobalTooltipProps {
    friend bool operator==(const GlobalTooltipProps&, const GlobalTooltipProps&) = default;
};
// The window's tooltip element. The window must provide the store before rendering it.
reactive::Element global_tooltip(const GlobalTooltipProps& props);

struct HintSpanProps {
    std::string text;        // the tooltip text
    std::string class_name;  // class text of the span
    reactive::Element children;
    friend bool operator==(const HintSpanProps&, const HintSpanProps&) = default;
};
// A span that shows a tooltip for its content on a mouse hover (touch and pen show none).
reactive::Element hint_span(const HintSpanProps& props);

// Placement arithmetic of `global_tooltip`: the CSS left and top of a tooltip of `width` x
// `height` for an anchor, in a window `window_height` pixels high. The tooltip is centred on the
// anchor and kept var(--padding) inside both window edges; it goes below the anchor unless it
// would reach past the window's bottom, then above.
std::string tooltip_left(float anchor_x, float width);
std::string tooltip_top(float anchor_top, float anchor_bottom, float height, float window_height);

}  // namespace shared_ui::components
