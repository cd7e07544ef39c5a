#pragma once
// The audio device tables of the store: output and input devices by host kind. A refresh lists
// every host on the blocking pool and merges the fresh lists in on the UI thread. "ASIO" devices
// (JACK servers on Linux) cannot always be listed while playback holds their driver, so known ASIO
// devices stay in the table; every other host's list is exactly the fresh listing.
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "engine/state/global_store.hpp"
#include "platform/audio_host.hpp"

namespace tolvane::engine::state {

void merge_output_device_list(DeviceTable& stored, DeviceTable fresh);

// How the listing waits for the ASIO driver lock: polls every 50 ms for 3 s on `clock`.
struct AsioLockWait {
    std::mutex* lock = nullptr;
    const runtime::Clock* clock = &runtime::SteadyClock::instance();
    std::function<void(runtime::Duration)> sleep;  // default: a real sleep
};

// Blocking: both directions of every host.
DeviceListing list_audio_devices(const platform::audio::AudioHostList& hosts, const AsioLockWait& wait);
// Blocking: the default sink's id text ("wasapi:<sink>"), none when there is no default device.
std::optional<std::string> default_output_device_id(const platform::audio::AudioHostList& hosts);

runtime::Task<void> refresh_output_devices(AppStore& store);
// Starts a refresh as a task of its own on the current executor.
void spawn_output_device_refresh(AppStore& store);

}  // namespace tolvane::engine::state
