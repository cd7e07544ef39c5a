#pragma once
// Opening output devices off the UI thread: one detached "device-open" thread (2 MiB stack) per
// attempt, which opens a multiplex and hands it back over a one-shot reply. A driver may hang in
// its open forever; the opening step of the device manager waits `device_open_timeout` per pass,
// keeps unanswered opens for the next pass, gives up on them after 15 s (moving them to the hung
// list, at most three per device) and still adopts a device that opens late.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/playback/audio_multiplex.hpp"
#include "runtime/clock.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/task.hpp"

namespace tolvane::engine::playback {

// None is the failure marker: the opener has logged why.
using DeviceOpenReply = std::unique_ptr<AudioMultiplex>;
using DeviceOpenReceiver = runtime::oneshot::Receiver<DeviceOpenReply>;

// Opens one device (blocking, possibly forever). host is "WASAPI", "ASIO" or "Orrin Link".
using DeviceOpener = std::function<DeviceOpenReply(const std::string& host, const std::string& device,
                                                   std::uint32_t buffer_size, std::uint32_t preferred_rate)>;

// Starts `body` on a detached thread with a 2 MiB stack; false (nothing started, `body` released
// here) when the system refuses the thread.
using ThreadSpawner = std::function<bool(const char* name, std::function<void()> body)>;
bool spawn_detached_thread(const char* name, std::function<void()> body);

// The opener of the audio hosts: `device` is the id text ("wasapi:<sink>", "asio:<JACK server>").
// Audio-link opens go to `link_opener` (none: the open fails).
DeviceOpener host_device_opener(AudioEnvironment env, DeviceOpener link_opener = {});

struct PendingOpen {
    runtime::TimePoint started{};
    std::unique_ptr<DeviceOpenReceiver> reply;
};

// The opens that outlive a pass. One per process in the desk; tests make their own.
struct DeviceOpenRegistry {
    std::mutex pending_mutex;
    std::map<std::string, PendingOpen, std::less<>> pending;
    std::mutex hung_mutex;
    std::map<std::string, std::vector<std::unique_ptr<DeviceOpenReceiver>>, std::less<>> hung;
};

// Drops abandoned replies on a background thread; a multiplex that arrived in one is destroyed there.
void drop_open_replies_in_background(std::vector<std::unique_ptr<DeviceOpenReceiver>> replies,
                                     const ThreadSpawner& spawn = spawn_detached_thread);

inline constexpr runtime::Duration open_give_up_after = std::chrono::seconds(15);
inline constexpr std::size_t most_hung_opens = 3;

struct OpeningInputs {
    std::set<std::string, std::less<>> present;
    // wanted key -> (host, device, output names)
    struct Wanted {
        std::string host;
        std::string device;
        std::vector<std::string> output_names;
    };
    std::map<std::string, Wanted, std::less<>> wanted;
    std::uint32_t buffer_size = 512;
    std::uint32_t preferred_rate = 48000;
    runtime::Duration open_timeout = std::chrono::seconds(1);
};

struct OpeningContext {
    DeviceOpenRegistry* registry = nullptr;
    DeviceOpener opener;
    ThreadSpawner spawn = spawn_detached_thread;
};

struct PlaybackManager;
class PlaybackStore;

// The opening step of one device-manager pass: adds the keys it installs to `open_devices`.
runtime::Task<void> open_missing_devices(PlaybackManager& manager, PlaybackStore& store, const OpeningContext& context,
                                         const OpeningInputs& inputs, std::set<std::string, std::less<>>& open_devices);

}  // namespace tolvane::engine::playback
