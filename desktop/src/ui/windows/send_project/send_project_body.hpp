#pragma once
// The Send Project window's content: the desks heard on the network (one row each, its name and
// IP address), the password of the chosen desk with a show/hide button, and Send, which hands the
// request to the main window's event loop and closes the window. The window runs the discovery
// listener for as long as it is open.
#include <memory>

#include "engine/send/discovery_listener.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::windows::send_project {

struct SendProjectBodyProps {
    engine::state::AppStore* store = nullptr;
    // Where the listener listens; none: UDP 27412 on every IPv4 address (tests listen elsewhere).
    std::shared_ptr<const engine::send::DiscoveryOptions> discovery;
    friend bool operator==(const SendProjectBodyProps&, const SendProjectBodyProps&) = default;
};

// Needs the window's DesktopHandle and tooltip store (the frame's).
reactive::Element send_project_body(const SendProjectBodyProps& props);

}  // namespace tolvane::ui::windows::send_project
