/*
 * Carries audio device events from a watcher to the log, the playback manager and the main
 * window's event channel. The hook runs the watcher task and catches what it throws; the task
 * starts the watcher on the blocking pool, then awaits each event's handling before it receives
 * the next. A disconnect takes the playback lock, since it changes the manager's tables, and
 * releases it before any message goes out. When the channel closes, the watcher goes back to the
 * blocking pool to be destroyed.
 */
#include "ui/windows/main/device_changes.hpp"

#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/log.hpp"
#include "engine/blocking_jobs.hpp"
#include "platform/audio_host.hpp"
#include "platform/device_subscription.hpp"
#include "ui/windows/main/log_target.hpp"

namespace tolvane::ui::windows::main {

using audio_watcher::DeviceEvent;
using audio_watcher::DeviceEventKind;
using engine::playback::AudioMultiplex;
using engine::playback::PlaybackManager;

std::string device_description(const audio_watcher::DeviceInfo& device) {
    if (device.driver) return fmt::format("{} - {} ({})", device.name, *device.driver, device.id);
    return fmt::format("{} ({})", device.name, device.id);
}

std::size_t forget_disconnected_device(PlaybackManager& manager, std::string_view id) {
    // Keys are collected first because erasing an entry inside the loop would invalidate the
    // iterator that the loop stands on.
    std::vector<std::string> keys;
    for (const auto& [key, multiplex] : manager.multiplexes) {
        if (multiplex->device != id) continue;
        // Read by the liveness test: anything that still holds the multiplex sees it dead.
        if (multiplex->stream_error) multiplex->stream_error->store(true);
        keys.push_back(key);
    }
    std::vector<std::unique_ptr<AudioMultiplex>> removed;
    for (const auto& key : keys) {
        // Both tables share the key, so the routing entry goes together with its multiplex.
        manager.delivered_routing.erase(key);
        const auto it = manager.multiplexes.find(key);
        // Ownership moves out before the erase; otherwise erasing the entry would destroy the
        // multiplex right here, under the playback lock, instead of leaving it to retire.
        removed.push_back(std::move(it->second));
        manager.multiplexes.erase(it);
    }
    // Counted now because the move into retire gives the vector away.
    const std::size_t count = removed.size();
    if (!removed.empty()) manager.retire(std::move(removed));
    engine::playback::sweep_dead_outputs(manager);
    return count;
}

runtime::Task<void> handle_device_event(DeviceEvent event, engine::MainWindowSender& events,
                                        PlaybackManager& manager) {
    const auto& device = event.device;
    switch (event.kind) {
    case DeviceEventKind::Connected:
        TLOG_INFO(log_target, "audio device connected: {}", device_description(device));
        events.send(engine::NoticeEvent{0, fmt::format("Audio device connected: {}", device.name)});
        events.send(engine::DevicesChangedEvent{});
        break;
    case DeviceEventKind::Disconnected: {
        TLOG_INFO(log_target, "audio device disconnected: {}", device_description(device));
        {
            // The inner braces end the guard's life before the notices are sent, so the lock is
            // held for the clean-up alone.
            auto guard = co_await manager.lock();
            forget_disconnected_device(manager, device.id);
        }
        events.send(engine::NoticeEvent{1, fmt::format("Audio device disconnected: {}", device.name)});
        events.send(engine::DevicesChangedEvent{});
        break;
    }
    case DeviceEventKind::DefaultInputChanged:
        TLOG_INFO(log_target, "default input changed: {}", device_description(device));
        break;
    case DeviceEventKind::DefaultOutputChanged:
        TLOG_INFO(log_target, "default output changed: {}", device_description(device));
        // Only a notice: a new default does not ask for the device lists to be read again.
        events.send(engine::NoticeEvent{0, fmt::format("System default output changed: {}", device.name)});
        break;
    }
}

WatcherStart system_watcher_start() {
    return [] {
        // Nothing starts when this function is called; the returned callable does the blocking
        // work when start_device_watcher runs it on the pool.
        return audio_watcher::spawn_watcher(platform::audio::system_audio_hosts(),
                                            [](platform::audio::DeviceChanged changed) {
                                                return platform::audio::subscribe_pulse_devices(std::move(changed));
                                            });
    };
}

namespace {

// Stopping a watcher joins its thread: done on the blocking pool, never on the UI thread. Built
// outside a coroutine: g++ 12 destroys a lambda that owns its captures twice when the lambda is a
// temporary inside a co_await expression.
runtime::Task<std::optional<std::monostate>> stop_watcher(audio_watcher::WatcherHandle watcher) {
    // Moving the handle into a local destroys it as the job's body ends, on the pool's thread,
    // wherever the lambda itself is destroyed later.
    return engine::run_blocking([stopped = std::move(watcher)]() mutable { auto gone = std::move(stopped); });
}

}  // namespace

runtime::Task<void> start_device_watcher(WatcherStart start, engine::MainWindowSender events, PlaybackManager& manager) {
    // Two layers of result: the outer one is empty when the job itself failed, the inner one holds
    // either the watcher or its error. The first case throws and is logged by device_watcher_hook;
    // the second is logged here and ends the task normally.
    auto started = co_await engine::run_blocking(std::move(start));
    if (!started) throw std::runtime_error("the watcher's start failed");
    if (!*started) {
        TLOG_ERROR(log_target, "Failed to start audio device watcher: {}", started->error().text());
        co_return;
    }
    TLOG_INFO(log_target, "Listening for audio device changes...");
    auto watcher = std::move(**started);
    while (auto event = co_await watcher.events.recv()) co_await handle_device_event(std::move(*event), events, manager);
    // Reached only after the channel has closed; an exception from an event's handling skips this
    // step.
    co_await stop_watcher(std::move(watcher));
}

runtime::Task<void> device_watcher_hook(WatcherStart start, engine::MainWindowSender events, PlaybackManager& manager) {
    try {
        co_await start_device_watcher(std::move(start), std::move(events), manager);
    } catch (const std::exception& failure) {
        TLOG_ERROR(log_target, "Audio watcher task panicked: {}", failure.what());
    } catch (...) {
        // Catches what does not derive from std::exception, so that nothing thrown by the watcher
        // task leaves the hook.
        TLOG_ERROR(log_target, "Audio watcher task panicked: {}", "unknown failure");
    }
}

}  // namespace tolvane::ui::windows::main
