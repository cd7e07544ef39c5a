#pragma once
// The Send Project window's root on the secondary window frame: the desks heard on the network,
// a password and Send. The main window's "file_send" command opens it
// (ui/windows/main/window_openers).
#include "reactive/element.hpp"
#include "ui/windows/window_props.hpp"

namespace tolvane::ui::windows::send_project {

reactive::Element send_project_window(const StoreWindowProps& props);

}  // namespace tolvane::ui::windows::send_project
