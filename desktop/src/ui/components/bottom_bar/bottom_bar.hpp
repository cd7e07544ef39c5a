#pragma once
// The main window's status bar: on the left the notifications bell, the warning icons (missing
// audio files, outputs unavailable or on their backup device, analysis running), the analysis
// text and the running export's status; in the centre how many cues the list shows under the
// group tab; on the right this machine's IPv4 addresses and the buttons that show and restart the
// remote server's discovery broadcast and the server itself.
//
// UI thread only. The bar starts one task at its first render that, once a second, reads the
// broadcast's state (an atomic the server thread writes) and lists the network interfaces on the
// blocking pool; both are written to the bar's state only when they changed, so an idle desk
// renders nothing. The task ends with the bar.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"
#include "engine/timecode/network_interfaces.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::components::bottom_bar {

struct BottomBarProps {
    engine::state::AppStore* store = nullptr;
    // The notifications bell, the left column's first child.
    reactive::Element notifications;
    // The running export's or send's status, the left column's last child. It is placed as
    // given: the running job is held by the export job host, outside the store, so the status
    // component shows itself only while a job runs.
    reactive::Element export_status;
    // Lists the interface addresses on the blocking pool; none: the system's (getifaddrs).
    std::shared_ptr<const engine::timecode::InterfaceLister> list_interfaces;
    friend bool operator==(const BottomBarProps&, const BottomBarProps&) = default;
};

reactive::Element bottom_bar(const BottomBarProps& props);

// The IPv4 addresses of the listing outside 127/8, in the system's order, repeats kept, joined
// with ", "; IPv6 addresses are left out. A failed listing gives the empty text. Blocking.
std::string collect_ipv4_addresses(const engine::timecode::InterfaceLister& list_interfaces);

}  // namespace tolvane::ui::components::bottom_bar
