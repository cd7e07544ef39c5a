#pragma once
// The Clock window's root: the clock readout filling an always-on-top window. The main window's
// "view_clock_window" command opens it (ui/windows/main/window_openers).
#include "reactive/element.hpp"
#include "ui/windows/window_props.hpp"

namespace tolvane::ui::windows::clock {

reactive::Element clock_window(const StoreWindowProps& props);

}  // namespace tolvane::ui::windows::clock
