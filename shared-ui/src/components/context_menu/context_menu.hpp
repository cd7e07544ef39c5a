#pragma once
// The right-click menu of lists, rows and editors. The owner keeps the open state: it stores the
// pointer's viewport point in `position` (normally in its own contextmenu handler, which also
// prevents the browser's menu) and the menu clears it on any click. While open, a transparent
// overlay covers the window (a press on it reaches only a control that starts or stops cues:
// overlay_press.hpp) and a panel shows the entries at the point, moved left and up as far as
// needed to stay inside the visible area.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "reactive/callback.hpp"
#include "reactive/element.hpp"
#include "reactive/event.hpp"
#include "reactive/signal.hpp"

namespace shared_ui::components {

// A viewport point (x, y) in CSS pixels; none while the menu is closed.
using MenuPoint = std::optional<std::pair<double, double>>;

struct ContextMenuProps {
    reactive::Element children;            // the entries, normally context_menu_item elements
    reactive::Signal<MenuPoint> position;  // owned by the caller
    friend bool operator==(const ContextMenuProps&, const ContextMenuProps&) = default;
};

reactive::Element context_menu(const ContextMenuProps& props);

struct ContextMenuItemProps {
    std::string label;
    reactive::EventHandler onclick;  // runs before the menu closes
    friend bool operator==(const ContextMenuItemProps&, const ContextMenuItemProps&) = default;
};

reactive::Element context_menu_item(const ContextMenuItemProps& props);

// What the page measured: the panel's size and the bounds it must stay inside (the viewport,
// narrowed to the clipping ancestors that can hold the panel).
struct MenuMeasurement {
    double width = 0, height = 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const MenuMeasurement&, const MenuMeasurement&) = default;
};

// The page script that measures the open panel; it sends null, or [w, h, [left, top, right, bottom]].
extern const std::string_view context_menu_placement_script;

// The measurement in a reply of the placement script; none for null or any other shape.
std::optional<MenuMeasurement> read_menu_measurement(std::string_view json);

// How far (dx, dy) the panel requested at `point` moves left and up: just enough to end a margin
// inside the right and bottom bounds, never so far that it crosses the margin inside the left or
// top bound. The margin is 6 px, or half the free room when that is under 12 px.
std::pair<double, double> context_menu_shift(std::pair<double, double> point, const MenuMeasurement& m);

}  // namespace shared_ui::components
