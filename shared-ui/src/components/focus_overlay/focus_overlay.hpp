#pragma once
// A full-window notice that the window has lost the keyboard focus, so shortcuts will not reach
// the program. The window root shows it by its own focus state; pointer events pass through it
// to the controls below (focus_overlay.css).
#include "reactive/element.hpp"

namespace shared_ui::components {

struct FocusOverlayProps {
    friend bool operator==(const FocusOverlayProps&, const FocusOverlayProps&) = default;
};

reactive::Element focus_overlay(const FocusOverlayProps& props);

}  // namespace shared_ui::components
