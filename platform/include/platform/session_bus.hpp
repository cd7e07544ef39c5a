#pragma once
// Where the user's D-Bus session bus listens, for the desk's bus clients (system toasts, the file
// manager). Pure, any thread: reads the environment and the file system only.
#include <string>

#include "core/expected.hpp"

namespace platform {

// DBUS_SESSION_BUS_ADDRESS when set, else the socket $XDG_RUNTIME_DIR/bus when it exists.
// Unlike GLib, never "autolaunch:": a desk without a bus must not start one of its own.
core::expected<std::string, std::string> session_bus_address();

}  // namespace platform
