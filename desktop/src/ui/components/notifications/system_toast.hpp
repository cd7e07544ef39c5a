#pragma once
// The desktop's own notification outside our windows: one notification titled "Tolvane" with the
// text as its body, handed to the session bus's notification server (org.freedesktop.Notifications,
// method Notify) over a connection of its own. Nothing else is asked for: no icon, actions, hints,
// sound or expiry (the server's defaults), and no application name. The body is always text: it is
// made valid UTF-8 and, for a server that reads bodies as markup, escaped.
//
// Blocking (a few bus round trips, each bounded by a time-out): run it on the blocking pool. It
// never starts a bus: without DBUS_SESSION_BUS_ADDRESS it uses only $XDG_RUNTIME_DIR/bus. Any
// thread; calls share nothing.
#include <string>
#include <string_view>

#include "core/expected.hpp"

namespace tolvane::ui::components::notifications {

inline constexpr std::string_view system_toast_title = "Tolvane";

// Shows the toast; a failure (no session bus, no server, an error reply) is logged once as the
// WARN "system notification failed: {}" and dropped. Fire and forget: no retry, no result.
void show_system_toast(std::string text);

// The same on the session bus, with the failure's text for the caller.
core::expected<void, std::string> send_desktop_notification(std::string_view summary, std::string_view body);

}  // namespace tolvane::ui::components::notifications
