#include "engine/playback/control/connections.hpp"

#include "core/overloaded.hpp"
#include "engine/playback/control/environment.hpp"
#include "engine/playback/control/tasks.hpp"
#include "engine/playback/control/wire_forms.hpp"

namespace tolvane::engine::playback::control {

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

ControlConnections::ControlConnections(std::shared_ptr<const ControlEnvironment> env, MainWindowSender events)
    : env_(std::move(env)), events_(std::move(events)) {}

ControlConnections::~ControlConnections() { generation_.cancel(); }

bool ControlConnections::operator()(const std::vector<ControlDevice>& devices) {
    auto list = connectable_devices(devices);
    if (list == running_) return false;
    running_ = std::move(list);
    generation_.cancel();
    generation_ = runtime::CancellationToken();
    for (const auto& device : running_) {
        std::visit(core::Overloaded{
                       [&](const DeviceGrandMA3& d) {
                           start_osc_connection(env_, device.id, socket_address_text(d.ip, d.port),
                                                generation_.child_token());
                       },
                       [&](const DeviceOSC& d) {
                           start_osc_connection(env_, device.id, socket_address_text(d.ip, d.port),
                                                generation_.child_token());
                       },
                       [&](const DeviceBehringerWing& d) {
                           start_wing_listener(env_, device.id, socket_address_text(d.ip, env_->settings.wing_port),
                                               d.osc_transport, generation_.child_token(), events_);
                       },
                       [&](const DeviceAllenHeathSQ& d) {
                           start_sq_link(env_, device.id, d.ip, d.midi_transport, generation_.child_token(), events_);
                       },
                       [](const auto&) {},
                   },
                   device.kind);
    }
    return true;
}

}  // namespace tolvane::engine::playback::control
