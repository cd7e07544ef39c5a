#pragma once
// A button that opens a panel anchored to it, with a caret pointing at the button. The caller owns
// the open flag and the panel's content; the button toggles the flag and a click outside the panel
// clears it, and reaches nothing else unless it lands on a control that starts or stops cues, which
// it presses as well (overlay_press.hpp). Escape typed anywhere in the panel clears the flag too
// (popup_panel.hpp). The panel stays hidden until it is placed. Where it goes is
// measured while the button is held, so that its click shows it placed at once, and again at each
// opening, for a press measured too late or too long before. A click made while the panel is hidden lands on the
// overlay and is judged again where it landed once the panel shows, so a click aimed at the
// content reaches it. The panel opens below the button, or above it when the room below is under 320 px
// and smaller than the room above (always above with `prefer_up`); it lines up with the button's
// left edge, or its right edge when the button sits in the right half of the window; its height is
// limited to the room on its side, and its content scrolls when taller.
#include <optional>
#include <string>
#include <string_view>

#include "assets/assets.hpp"
#include "components/button/button.hpp"
#include "reactive/element.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/signal.hpp"

namespace shared_ui::components {

struct PopupButtonProps {
    reactive::Element children;  // the panel's content
    std::string label;
    std::string tooltip;
    reactive::Signal<bool> open;  // owned by the caller: true while the panel shows
    const Asset* icon = nullptr;  // none: no icon
    bool toggled = false;
    bool prefer_up = false;
    FlatStyle flat = FlatStyle::Raised;
    friend bool operator==(const PopupButtonProps&, const PopupButtonProps&) = default;
};

reactive::Element popup_button(const PopupButtonProps& props);

// Where the panel goes, from the button's rectangle and the vertical bounds it must stay in.
struct PopupPlacement {
    bool open_up = false;
    double max_height = 0;
    double caret_x = 0;  // from the aligned edge
    friend bool operator==(const PopupPlacement&, const PopupPlacement&) = default;
};

// The button container's left edge in the right half of a window `window_width` wide.
bool popup_right_aligned(const reactive::ClientRect& anchor, double window_width);
// The widest the panel may be and stay inside the window: from the edge it is aligned with to a
// few pixels before the window's other side.
double popup_max_width(const reactive::ClientRect& anchor, double window_width, bool right_aligned);

PopupPlacement place_popup(const reactive::ClientRect& anchor, double bounds_top, double bounds_bottom,
                           bool prefer_up);

// The page script that finds the panel's vertical bounds: it receives the least height a clipping
// ancestor must have beyond the container's and the container's element id ([least, id]) and
// sends [top, bottom].
extern const std::string_view popup_placement_script;
// The page script that makes the clicks the overlay took before the panel showed again: it
// receives their points ([[x, y], ...]), waits (about two seconds at most) until the panel shows
// and clicks what is then at each point, content or overlay. A click made again this way does
// not move the focus.
extern const std::string_view popup_early_click_script;

}  // namespace shared_ui::components
