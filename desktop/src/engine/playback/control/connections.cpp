/*
 * Reduces the project's devices to those that need a connection, and compares that list with the
 * one last started. When they differ, the whole generation of tasks is cancelled and a new one is
 * started, one task per entry, chosen by the device's kind. The stored list and the generation
 * token belong together: the token covers exactly the tasks started for that list.
 */
#include "engine/playback/control/connections.hpp"

#include "core/overloaded.hpp"
#include "engine/playback/control/environment.hpp"
#include "engine/playback/control/tasks.hpp"
#include "engine/playback/control/wire_forms.hpp"

namespace tolvane::engine::playback::control {

// The result is also the key for detecting changes, so whatever is put into ConnectableDevice
// decides what causes a restart. Kinds without a lambda of their own fall to the generic one and
// are left out.
std::vector<ConnectableDevice> connectable_devices(const std::vector<ControlDevice>& devices) {
    std::vector<ConnectableDevice> list;
    for (const auto& device : devices) {
        const bool connectable = std::visit(
            core::Overloaded{
                [](const DeviceGrandMA3& d) { return !d.ip.empty(); },
                [](const DeviceOSC& d) { return !d.ip.empty(); },
                [](const DeviceBehringerWing& d) { return !d.ip.empty(); },
                [](const DeviceAllenHeathSQ& d) { return !d.ip.empty(); },
                [](const auto&) { return false; },
            },
            device.kind);
        if (connectable) list.push_back({device.id, device.kind});
    }
    return list;
}

std::string connection_address(const ConnectableDevice& device, const ControlSettings& settings) {
    return std::visit(core::Overloaded{
                          [](const DeviceGrandMA3& d) { return socket_address_text(d.ip, d.port); },
                          [](const DeviceOSC& d) { return socket_address_text(d.ip, d.port); },
                          [&](const DeviceBehringerWing& d) { return socket_address_text(d.ip, settings.wing_port); },
                          [](const DeviceAllenHeathSQ& d) { return d.ip; },
                          [](const auto&) { return std::string(); },
                      },
                      device.kind);
}

// Starts nothing; tasks come with the first call that brings a connectable device.
ControlConnections::ControlConnections(std::shared_ptr<const ControlEnvironment> env, MainWindowSender events)
    : env_(std::move(env)), events_(std::move(events)) {}

ControlConnections::~ControlConnections() { generation_.cancel(); }

bool ControlConnections::operator()(const std::vector<ControlDevice>& devices) {
    auto list = connectable_devices(devices);
    // The comparison includes order, so swapping two devices restarts all tasks. A first call
    // without connectable devices equals the empty initial list and returns false.
    if (list == running_) return false;
    running_ = std::move(list);
    // Cancel before replacing the token: afterwards the old tasks could no longer be reached
    // through it. A cancelled token cannot serve the new tasks, hence the fresh one.
    generation_.cancel();
    generation_ = runtime::CancellationToken();
    for (const auto& device : running_) {
        const auto address = connection_address(device, env_->settings);
        std::visit(core::Overloaded{
                       [&](const DeviceGrandMA3&) {
                           start_osc_connection(env_, device.id, address, generation_.child_token());
                       },
                       [&](const DeviceOSC&) {
                           start_osc_connection(env_, device.id, address, generation_.child_token());
                       },
                       [&](const DeviceBehringerWing& d) {
                           start_wing_listener(env_, device.id, address, d.osc_transport, generation_.child_token(),
                                               events_);
                       },
                       [&](const DeviceAllenHeathSQ& d) {
                           start_sq_link(env_, device.id, address, d.midi_transport, generation_.child_token(), events_);
                       },
                       [](const auto&) {},
                   },
                   device.kind);
    }
    return true;
}

}  // namespace tolvane::engine::playback::control
