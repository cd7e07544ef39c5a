#pragma once
// A choice among text options. `dropdown` sits in a form and shows the current choice on a button;
// its click measures where the option list fits and publishes an `OpenDropdown` in the window's
// dropdown signal. `global_dropdown`, rendered once at the window root, draws that list in fixed
// position above everything (so scrolling containers of the form never clip it), over an overlay
// whose press closes it (reaching only a control that starts or stops cues: overlay_press.hpp),
// and reports the choice. A window root calls `provide_dropdown_signal` before rendering either; at most one list
// is open per window.
#include <optional>
#include <string>
#include <vector>

#include "reactive/callback.hpp"
#include "reactive/element.hpp"
#include "reactive/mounted_element.hpp"
#include "reactive/signal.hpp"

namespace shared_ui::components {

struct DropdownOption {
    std::string value;  // what the owner stores
    std::string label;  // what the list and the button show
    friend bool operator==(const DropdownOption&, const DropdownOption&) = default;
};

// Receives the chosen option. Its identity also tells which dropdown owns an open list.
using DropdownSelectHandler = reactive::Callback<DropdownOption>;

// Where an option list goes, in window pixels.
struct DropdownPlacement {
    double left = 0;
    // From the window top to the list top, or (upward) from the window bottom to the list bottom.
    double offset = 0;
    double min_width = 0;
    double max_height = 0;
    bool upward = false;
    // The room from the list's left edge to the window's right edge, less the margin: a wider
    // option ends in an ellipsis there instead of running off the window. 0: no limit known.
    double max_width = 0;
    friend bool operator==(const DropdownPlacement&, const DropdownPlacement&) = default;
};

// The list open in a window: a snapshot of the opening dropdown's options and value, so later
// prop changes do not move the rows or the current marker until it opens again.
struct OpenDropdown {
    std::vector<DropdownOption> options;
    std::string value;
    DropdownSelectHandler on_select;
    DropdownPlacement placement;
    friend bool operator==(const OpenDropdown&, const OpenDropdown&) = default;
};

// The window's one open list, or none.
using DropdownSignal = reactive::Signal<std::optional<OpenDropdown>>;

struct DropdownProps {
    std::vector<DropdownOption> options;
    std::string value;
    std::optional<std::string> text;  // shown on the button instead of the current option's label
    DropdownSelectHandler on_select;
    bool fill = false;
    friend bool operator==(const DropdownProps&, const DropdownProps&) = default;
};

reactive::Element dropdown(const DropdownProps& props);

// A `dropdown` stretched over its form cell: over `options`, showing `text` or else the label of
// `value`.
reactive::VNode fill_dropdown(std::vector<DropdownOption> options, std::string value, DropdownSelectHandler on_select,
                              std::optional<std::string> text = std::nullopt,
                              std::optional<std::string> key = std::nullopt);

struct GlobalDropdownProps {
    friend bool operator==(const GlobalDropdownProps&, const GlobalDropdownProps&) = default;
};

// Needs the window's dropdown signal in its context (it throws without one).
reactive::Element global_dropdown(const GlobalDropdownProps& props);

// Window roots: creates the window's dropdown signal at the first call in the scope and provides
// it to everything rendered below; every call returns it.
DropdownSignal provide_dropdown_signal();

// Closes the window's open list. False when there is none (or no dropdown signal above the current
// scope), so a key handler can give Escape to the window instead.
bool close_dropdown();

// The list's place for an anchor rectangle in a window of width x height pixels: at least 160 wide,
// 8 px from the window's sides, 4 px from the anchor; it opens upward only with under 320 px below
// and more room above; its height is the room on that side, between 80 and 320.
DropdownPlacement place_dropdown(const reactive::ClientRect& anchor, double window_width, double window_height);

// The list element's style attribute.
std::string dropdown_list_style(const DropdownPlacement& placement);

}  // namespace shared_ui::components
