#pragma once
// The main window follows the machine's audio devices: one task starts the device watcher and
// handles its events one at a time, in arrival order. Each event gets a log record; a vanished
// device's open streams are first taken out of service under the playback lock (their tracks move
// to their backup outputs or stop), and only then is the operator told. Connect and disconnect
// also ask the event loop to read the device lists again (`DevicesChangedEvent`, always after the
// notice). The task never touches the stores: it reaches them only through the event channel,
// and a message the event loop is no longer there to take is dropped without a word.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "audio_watcher/watcher.hpp"
#include "core/expected.hpp"
#include "engine/events/main_window_event.hpp"
#include "engine/playback/playback_manager.hpp"
#include "runtime/task.hpp"

namespace tolvane::ui::windows::main {

// How a device appears in log records: "name - detail (id)", or "name (id)" without a detail.
std::string device_description(const audio_watcher::DeviceInfo& device);

// The caller holds the playback lock. Flags every open multiplex whose requested device is `id`
// (byte for byte), takes them out of the manager's tables, retires them in the background and runs
// the output-failure sweep, so that tracks on them move to their backups or stop. The sweep runs
// even when nothing matched. Returns how many multiplexes were removed.
std::size_t forget_disconnected_device(engine::playback::PlaybackManager& manager, std::string_view id);

// One event, completely: its log record, the manager's clean-up for a vanished device (waiting for
// the playback lock), then its messages.
runtime::Task<void> handle_device_event(audio_watcher::DeviceEvent event, engine::MainWindowSender& events,
                                        engine::playback::PlaybackManager& manager);

// Starts a watcher (blocking: the first listing is made before it returns).
using WatcherStart = std::function<core::expected<audio_watcher::WatcherHandle, audio_watcher::WatcherError>()>;

// The system's audio hosts watched through the sound server's device subscription.
WatcherStart system_watcher_start();

// `start_device_watcher`: starts the watcher on the blocking pool ("Failed to start audio device
// watcher: {}" and the end when it does not start, nothing retried), then handles its events until
// its channel closes; the watcher is stopped (its threads joined) on the blocking pool.
runtime::Task<void> start_device_watcher(WatcherStart start, engine::MainWindowSender events,
                                         engine::playback::PlaybackManager& manager);

// `device_watcher_hook`: the main window's future that runs start_device_watcher once; an abnormal
// end is logged as "Audio watcher task panicked: {}".
runtime::Task<void> device_watcher_hook(WatcherStart start, engine::MainWindowSender events,
                                        engine::playback::PlaybackManager& manager);

}  // namespace tolvane::ui::windows::main
