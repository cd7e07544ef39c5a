#pragma once
// The main window's control-device effect: starts one connection task per connectable control
// device (grandMA3, OSC, Behringer Wing and Allen & Heath SQ with an IP address) and restarts
// all of them whenever that list changes. Renaming a device, or any change to a grandMA2 device
// or to a device without an IP address, restarts nothing; any other change restarts every task,
// each with a child of a fresh generation token. The new tasks are registered before the old
// ones have ended; an old task removes only its own registry entry.
//
// UI thread. Asio-free: the main window includes this.
#include <memory>
#include <string>
#include <vector>

#include "engine/devices.hpp"
#include "engine/playback/control/control_settings.hpp"
#include "engine/events/main_window_event.hpp"
#include "runtime/cancellation.hpp"

namespace tolvane::engine::playback::control {

struct ControlEnvironment;

struct ConnectableDevice {
    std::string id;
    ControlDeviceKind kind;
    friend bool operator==(const ConnectableDevice&, const ConnectableDevice&) = default;
};

// In project order: the devices that get a connection task.
std::vector<ConnectableDevice> connectable_devices(const std::vector<ControlDevice>& devices);

// The address a device's connection task is given, as plain text (nothing parsed or resolved):
// grandMA3 and OSC "ip:port" with the port text as stored (empty: a trailing colon), a Wing
// "ip:2223", an SQ its bare ip. An IPv6 literal is bracketed: "[fe80::1]:2223".
std::string connection_address(const ConnectableDevice& device, const ControlSettings& settings);

class ControlConnections {
public:
    ControlConnections(std::shared_ptr<const ControlEnvironment> env, MainWindowSender events);
    // Ends every task it started.
    ~ControlConnections();
    ControlConnections(const ControlConnections&) = delete;
    ControlConnections& operator=(const ControlConnections&) = delete;

    // `restart_control_connections`: run with the project's control devices whenever they change.
    // True when the tasks were restarted.
    bool operator()(const std::vector<ControlDevice>& devices);

private:
    std::shared_ptr<const ControlEnvironment> env_;
    MainWindowSender events_;
    std::vector<ConnectableDevice> running_;
    runtime::CancellationToken generation_;
};

}  // namespace tolvane::engine::playback::control
