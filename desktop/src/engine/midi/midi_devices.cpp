/*
 * Keeps the MIDI device list and each device's last status, and decides which status changes are
 * logged and shown to the operator. The list is an immutable vector replaced as a whole, so
 * readers don't take the writers' mutex; statuses and notice gates share another one. Reports of
 * every kind meet in set_status, which stores the status, ends early on a repeat and sends network
 * changes through a gate per device. What a gate holds back appears only when
 * flush_midi_status_notices is called later, so that call has to recur. Logging and posting happen
 * after the status lock is released.
 */
#include "engine/midi/midi_devices.hpp"

#include <mutex>

#include <fmt/format.h>

#include "core/debug_quote.hpp"
#include "core/log.hpp"
#include "core/log_limit.hpp"
#include "engine/events/main_window_post.hpp"

namespace tolvane::engine::midi {
namespace {

struct DeviceList {
    std::mutex mutex;  // writers only: the reference itself is atomic
    // Starts as an empty list, not null, so readers can use the snapshot before the first
    // replacement.
    std::atomic<MidiDeviceList> current{std::make_shared<const std::vector<MidiDevice>>()};
};
DeviceList& device_list() {
    static DeviceList list;
    return list;
}

// What the operator was last told of a network device's status, and the changes held back since.
struct NoticeGate {
    std::chrono::steady_clock::time_point told_at;
    std::size_t held = 0;
};

struct StatusRegistry {
    std::mutex lock;  // the MIDI lock
    std::map<std::string, MidiStatus, std::less<>> entries;
    std::map<std::string, NoticeGate, std::less<>> gates;
};
StatusRegistry& status_registry() {
    static StatusRegistry registry;
    return registry;
}

}  // namespace

// The caller's reference keeps its list alive and unchanged even when a newer one is stored
// meanwhile. The acquire pairs with the release in replace_midi_devices, so the vector's contents
// are visible along with the pointer.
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
    const auto gone = [&](const auto& entry) {
        return std::find(kept_ids.begin(), kept_ids.end(), entry.first) == kept_ids.end();
    };
    std::erase_if(registry.entries, gone);
    // The gates go too: changes held for a removed device are never told, and if it returns, its
    // first gated change passes at once.
    std::erase_if(registry.gates, gone);
}

namespace {

void post_status_notice(const std::string& name, const MidiStatus& status, std::size_t held) {
    std::string text = fmt::format("MIDI {}: {}", name, status.text);
    if (held == 1) text += " (1 change since the last notice)";
    else if (held > 1) text += fmt::format(" ({} changes since the last notice)", held);
    post_main_window_event(NoticeEvent{static_cast<std::uint8_t>(status.ok ? 0 : 1), std::move(text)});
}

// Whether a network device's change is told now: at once when the device had no notice within
// the gap, else held back for flush_midi_status_notices. Under the MIDI lock.
bool pass_notice_gate(StatusRegistry& registry, std::string_view device_id, std::chrono::steady_clock::time_point now) {
    auto gate = registry.gates.find(device_id);
    if (gate == registry.gates.end()) {
        registry.gates.emplace(std::string(device_id), NoticeGate{now, 0});
        return true;
    }
    // Once a change is held, later ones are held as well, even after the gap has passed, until the
    // flush resets the gate. With a change told at 0, one held within the gap and another arriving
    // after it but before the flush, the flush tells of 2 changes.
    if (gate->second.held == 0 && now - gate->second.told_at >= network_status_notice_gap) {
        gate->second.told_at = now;
        return true;
    }
    ++gate->second.held;
    return false;
}

// `event`: the text tells of something that happened (a takeover), not a state: logged and
// notified even when the flag stays as it was.
void set_status(std::string_view device_id, bool ok, std::string text, bool notify, bool coalesce,
                std::chrono::steady_clock::time_point now, bool event = false) {
    const auto devices = midi_device_snapshot();
    const auto device = std::find_if(devices->begin(), devices->end(), [&](const auto& d) { return d.id == device_id; });
    // A status for an id that is not in the current list is dropped without being stored.
    if (device == devices->end()) return;
    const std::string name = device->name;

    std::optional<bool> old;
    bool told = true;
    {
        auto& registry = status_registry();
        const std::scoped_lock lock(registry.lock);
        auto it = registry.entries.find(device_id);
        if (it != registry.entries.end()) {
            old = it->second.ok;
            // The text is replaced even when the flag is unchanged, so midi_status gives the
            // latest wording although nothing is logged or told.
            it->second = MidiStatus{ok, text};
        } else {
            registry.entries.emplace(std::string(device_id), MidiStatus{ok, text});
        }
        if (old && *old == ok && !event) return;
        // A changed flag or an event is notified whatever the caller asked. On a device's first
        // report a good status is only logged, and the caller's notify decides for a bad one;
        // report_network_midi_status passes false, so there it is only logged too.
        if (old || event) notify = true;
        else if (ok) notify = false;
        // The gate is consulted only for a change that would be told, so repeats and first reports
        // neither open it nor count as held. A takeover doesn't coalesce: it is told at once and
        // leaves the gate as it was.
        if (notify && coalesce) told = pass_notice_gate(registry, device_id, now);
    }

    // The text may hold a peer's name: escaped, and a flapping peer's changes are bounded per kind.
    if (ok) TLOG_INFO_LIMITED(log_target, "midi: {}", core::log_excerpt(text), core::log::kv("device", name));
    else TLOG_WARN_LIMITED(log_target, "midi: {}", core::log_excerpt(text), core::log::kv("device", name));
    if (notify && told) post_status_notice(name, MidiStatus{ok, std::move(text)}, 0);
}

}  // namespace

void set_midi_device_status(std::string_view device_id, bool ok, std::string text, bool notify) {
    set_status(device_id, ok, std::move(text), notify, false, std::chrono::steady_clock::now());
}

void report_network_midi_status(std::string_view device_id, bool connected, std::string text,
                                std::chrono::steady_clock::time_point now) {
    set_status(device_id, connected, std::move(text), false, true, now);
}

void report_network_midi_takeover(std::string_view device_id, const std::string& taker, const std::string& loser,
                                  std::chrono::steady_clock::time_point now) {
    // Lowered until the new peer's data port connects it, so that connection is a change again:
    // logged, and told as the notice gate allows.
    set_status(device_id, false, fmt::format("{} took over the session from {}", taker, loser), true, false, now, true);
}

void flush_midi_status_notices(std::chrono::steady_clock::time_point now) {
    struct Due {
        std::string id;
        MidiStatus status;
        std::size_t held;
    };
    // Due notices are gathered under the lock and posted after it is released.
    std::vector<Due> due;
    {
        auto& registry = status_registry();
        const std::scoped_lock lock(registry.lock);
        for (auto& [id, gate] : registry.gates) {
            if (gate.held == 0 || now - gate.told_at < network_status_notice_gap) continue;
            const auto status = registry.entries.find(id);
            // Takes the status as it stands now, not the one that was held: a device that dropped
            // and came back within the gap gives a single notice with the connected text and 2
            // changes.
            if (status != registry.entries.end()) due.push_back({id, status->second, gate.held});
            // The gap starts again from this notice, so the device's next change is held if it
            // comes too soon.
            gate = NoticeGate{now, 0};
        }
    }
    if (due.empty()) return;
    const auto devices = midi_device_snapshot();
    for (const auto& d : due) {
        const auto device = std::find_if(devices->begin(), devices->end(), [&](const auto& m) { return m.id == d.id; });
        // The name comes from the current list; a device that has left it gets no notice, though
        // its gate was already reset.
        if (device != devices->end()) post_status_notice(device->name, d.status, d.held);
    }
}

}  // namespace tolvane::engine::midi
