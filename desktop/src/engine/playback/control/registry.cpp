#include "engine/playback/control/registry.hpp"

namespace tolvane::engine::playback::control {

ControlConnectionRegistry& ControlConnectionRegistry::process_wide() {
    static ControlConnectionRegistry registry;
    return registry;
}

void ControlConnectionRegistry::insert(std::string device_id, PacketSender sender) {
    std::optional<PacketSender> replaced;  // dropped after the lock is released
    std::lock_guard lock(mutex_);
    auto [it, inserted] = entries_.try_emplace(std::move(device_id), sender);
    if (!inserted) {
        replaced.emplace(std::move(it->second));
        it->second = std::move(sender);
    }
}

std::optional<Packet> ControlConnectionRegistry::send(std::string_view device_id, Packet packet) {
    PacketSender sender;
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(device_id);
        // A send to a channel whose task is gone drops the value, so the packet is offered only to
        // a live channel. The task can still end between the test and the send; the packet is then
        // lost with its channel, as packets queued at a task's end are.
        if (it == entries_.end() || it->second.is_closed()) return packet;
        sender = it->second;
    }
    // Queued after the lock is released: the push may run the task's send at once on this thread.
    sender.send(std::move(packet));
    return std::nullopt;
}

void ControlConnectionRegistry::remove(std::string_view device_id, const PacketSender& own) {
    std::optional<PacketSender> removed;
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(device_id);
    if (it == entries_.end() || !it->second.same_channel(own)) return;
    removed.emplace(std::move(it->second));
    entries_.erase(it);
}

bool ControlConnectionRegistry::contains(std::string_view device_id) const {
    std::lock_guard lock(mutex_);
    return entries_.contains(device_id);
}

}  // namespace tolvane::engine::playback::control
