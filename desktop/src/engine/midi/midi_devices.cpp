#include "engine/midi/midi_devices.hpp"

#include <mutex>

#include "core/log.hpp"
#include "engine/events/main_window_post.hpp"

namespace tolvane::engine::midi {
namespace {

struct DeviceList {
    std::mutex mutex;  // writers only: the reference itself is atomic
    std::atomic<MidiDeviceList> current{std::make_shared<const std::vector<MidiDevice>>()};
};
DeviceList& device_list() {
    static DeviceList list;
    return list;
}

struct StatusRegistry {
    std::mutex lock;  // the MIDI lock
    std::map<std::string, MidiStatus, std::less<>> entries;
};
StatusRegistry& status_registry() {
    static StatusRegistry registry;
    return registry;
}

}  // namespace

MidiDeviceList midi_device_snapshot() noexcept { return device_list().current.load(std::memory_order_acquire); }

void replace_midi_devices(std::vector<MidiDevice> devices) {
    auto& list = device_list();
    const std::scoped_lock lock(list.mutex);
    list.current.store(std::make_shared<const std::vector<MidiDevice>>(std::move(devices)), std::memory_order_release);
}

std::atomic<bool>& midi_rescan_requested() noexcept {
    static std::atomic<bool> flag{false};
    return flag;
}

std::map<std::string, MidiStatus, std::less<>> midi_statuses() {
    auto& registry = status_registry();
    const std::scoped_lock lock(registry.lock);
    return registry.entries;
}

std::optional<MidiStatus> midi_status(std::string_view device_id) {
    auto& registry = status_registry();
    const std::scoped_lock lock(registry.lock);
    const auto found = registry.entries.find(device_id);
    if (found == registry.entries.end()) return std::nullopt;
    return found->second;
}

void remove_midi_statuses_except(const std::vector<std::string>& kept_ids) {
    auto& registry = status_registry();
    const std::scoped_lock lock(registry.lock);
    std::erase_if(registry.entries, [&](const auto& entry) {
        return std::find(kept_ids.begin(), kept_ids.end(), entry.first) == kept_ids.end();
    });
}

void set_midi_device_status(std::string_view device_id, bool ok, std::string text, bool notify) {
    const auto devices = midi_device_snapshot();
    const auto device = std::find_if(devices->begin(), devices->end(), [&](const auto& d) { return d.id == device_id; });
    if (device == devices->end()) return;
    const std::string name = device->name;

    std::optional<bool> old;
    {
        auto& registry = status_registry();
        const std::scoped_lock lock(registry.lock);
        auto it = registry.entries.find(device_id);
        if (it != registry.entries.end()) {
            old = it->second.ok;
            it->second = MidiStatus{ok, text};
        } else {
            registry.entries.emplace(std::string(device_id), MidiStatus{ok, text});
        }
    }
    if (old && *old == ok) return;
    if (old) notify = true;
    else if (ok) notify = false;

    if (ok) TLOG_INFO(log_target, "midi: {}", text, core::log::kv("device", name));
    else TLOG_WARN(log_target, "midi: {}", text, core::log::kv("device", name));
    if (notify)
        post_main_window_event(NoticeEvent{static_cast<std::uint8_t>(ok ? 0 : 1), fmt::format("MIDI {}: {}", name, text)});
}

void report_network_midi_status(std::string_view device_id, bool connected, std::string text) {
    set_midi_device_status(device_id, connected, std::move(text), false);
}

}  // namespace tolvane::engine::midi
