#pragma once
// The push button of every window and of the web remote: an optional leading icon, an optional
// label, an optional trailing chevron (the look of a dropdown), a tooltip on mouse hover (the
// element's title in a window without a tooltip store), and the looks toggled, flat, flat mini
// and fill. It owns no application state: it passes its three handlers on, except that a disabled
// button passes no press or click on (it still shows its tooltip on hover).
#include <string>

#include "assets/assets.hpp"
#include "reactive/element.hpp"
#include "reactive/event.hpp"

namespace shared_ui::components {

enum class FlatStyle { Raised, Flat, FlatMini };
enum class LabelAlign { Center, Left, Right };

// Compared in field order: texts and flags by content, the icon by identity (the same embedded
// asset), handlers by identity. Equal props do not re-render the button.
struct ButtonProps {
    FlatStyle flat = FlatStyle::Raised;
    const Asset* icon = nullptr;  // none: no icon
    bool toggled = false;
    std::string label;
    std::string tooltip;  // empty: no tooltip
    bool chevron = false;
    bool fill = false;
    bool disabled = false;
    LabelAlign align = LabelAlign::Center;
    std::string class_name;  // further classes, appended as they are
    // The icon drawn in the theme's icon colour through a mask (the page head's rule for its source)
    // instead of under the theme's image filter: the same look for less paint, for the buttons
    // repeated on every row of a long list. Still an img with the icon as its source.
    bool icon_mask = false;
    reactive::EventHandler onclick;
    reactive::EventHandler onblur;
    reactive::EventHandler onmousedown;  // primary button only
    friend bool operator==(const ButtonProps&, const ButtonProps&) = default;
};

reactive::Element default_button(const ButtonProps& props);

}  // namespace shared_ui::components
