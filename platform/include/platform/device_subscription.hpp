#pragma once
// Change notifications of the sound server's devices, for the device watcher, which lists the
// devices again on each one. PulseAudio: a client subscription on a thread of its own that
// reports an output or input added or removed and a server change (the defaults); property
// changes of a device report nothing. When the server goes away (a restart), the thread connects
// again every second and reports a change once it is back, since devices may have come and gone.
#include <functional>
#include <memory>
#include <string>

#include "core/expected.hpp"

namespace platform::audio {

// Ends the notifications when destroyed (and joins its thread); `changed` is not called after.
class DeviceSubscription {
public:
    virtual ~DeviceSubscription() = default;
};

// Called on the subscription's thread; must not block.
using DeviceChanged = std::function<void()>;

// Connects to the PulseAudio server (`server` as libpulse takes it, empty: the default one) and
// starts the subscription thread; fails with the server's error when the first connection cannot
// be made within 5 s.
core::expected<std::unique_ptr<DeviceSubscription>, std::string> subscribe_pulse_devices(DeviceChanged changed,
                                                                                       std::string server = {});

}  // namespace platform::audio
