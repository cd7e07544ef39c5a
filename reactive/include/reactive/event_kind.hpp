#pragma once
// The page event kinds and the DOM event names that belong to each.
#include <array>
#include <optional>
#include <string_view>

namespace reactive {

// In the converter's slot order.
enum class EventKind {
    animation,
    cancel,
    clipboard,
    composition,
    drag,
    focus,
    form,
    image,
    keyboard,
    media,
    mounted,
    mouse,
    pointer,
    resize,
    scroll,
    selection,
    toggle,
    touch,
    transition,
    visible,
    wheel,
};
inline constexpr std::size_t event_kind_count = 21;

std::string_view event_kind_name(EventKind kind);

// The kind of a DOM event name, or none for a name of no kind ("transitionstart").
std::optional<EventKind> event_kind_of(std::string_view event_name);

// Whether the runtime walks an event of this name up through the ancestors. Events that the DOM
// delivers to their target only (mouseenter, focus, scroll, load, ...) and the page's own
// "mounted", "resize" and "visible" run the target's handlers only.
bool event_bubbles(std::string_view event_name);

}  // namespace reactive
