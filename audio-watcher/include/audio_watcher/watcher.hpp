#pragma once
// The live device watcher: a subscription to the sound server's device changes wakes the watcher
// thread, which lists the hosts' devices again (the "ASIO" host is never watched), compares the
// listing with the previous one and sends one event per difference. The first listing is made
// before spawn_watcher returns, so every change after its return is reported.
#include <functional>
#include <memory>
#include <string>

#include "audio_watcher/device_watch.hpp"
#include "core/expected.hpp"
#include "platform/audio_host.hpp"
#include "platform/device_subscription.hpp"
#include "runtime/mpsc.hpp"
#include "runtime/worker_thread.hpp"

namespace audio_watcher {

struct WatcherError {
    enum class Kind { ThreadEnded, ServerUnavailable } kind = Kind::ThreadEnded;
    std::string detail;  // the server's error
    // "audio watcher thread ended before it was ready", "sound server unavailable: {}".
    std::string text() const;
};

// Starts a subscription whose `changed` wakes the watcher (subscribe_pulse_devices, or a test's).
using Subscribe =
    std::function<core::expected<std::unique_ptr<platform::audio::DeviceSubscription>, std::string>(platform::audio::DeviceChanged)>;

// Dropping it ends the subscription, then the watcher thread; the events receive then fails.
struct WatcherHandle {
    runtime::mpsc::Receiver<DeviceEvent> events;
    runtime::WorkerThread thread;
    std::unique_ptr<platform::audio::DeviceSubscription> subscription;  // dropped first
};

// One host's listing: its outputs, its inputs other than monitors, and its defaults, every call
// bounded by the host's own time-out. A list the host cannot give is none.
HostListing list_host(platform::audio::AudioHost& host);

// Blocks while the subscription connects and the first listing is made.
core::expected<WatcherHandle, WatcherError> spawn_watcher(platform::audio::AudioHostList hosts, const Subscribe& subscribe);

}  // namespace audio_watcher
