#pragma once
// The Send Project window's root on the secondary window frame, without dropdown lists: the
// desks heard on the network, a password and Send. The main window's "file_send" command opens it
// (ui/windows/main/window_openers).
#include <memory>

#include "engine/send/discovery_listener.hpp"
#include "reactive/element.hpp"
#include "ui/windows/window_props.hpp"

namespace tolvane::ui::windows::send_project {

// Given as a root context, where the window's listener listens instead of UDP 27412 on every
// IPv4 address (tests and benchmarks).
struct SendDiscoveryOverride {
    std::shared_ptr<const engine::send::DiscoveryOptions> options;
};

reactive::Element send_project_window(const StoreWindowProps& props);

}  // namespace tolvane::ui::windows::send_project
