#pragma once
// ControlConnectionRegistry: the table through which everything reaches the long-lived
// connection tasks of control devices (grandMA3 and OSC devices, Behringer Wing and Allen & Heath
// SQ consoles). It maps a control device id to the sending end of an unbounded channel whose
// receiving end belongs to that device's task; senders hand over finished wire packets and never
// touch a socket.
//
// One process-wide instance (process_wide()), created on first use; tests may make their own.
// Any thread. The lock is held for one map operation, never across a wait; a packet is queued
// after the lock is released (the push may run the task's send on the caller's thread).
//
// Identity: a task keeps one sending end of its own channel for its whole life. It removes its
// entry with that sender when it ends, and the entry goes only when it still feeds the same
// channel, so a task that has been replaced never removes its successor.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/mpsc.hpp"

namespace tolvane::engine::playback::control {

using Packet = std::vector<std::uint8_t>;
using PacketSender = runtime::mpsc::UnboundedSender<Packet>;
using PacketReceiver = runtime::mpsc::Receiver<Packet>;

class ControlConnectionRegistry {
public:
    static ControlConnectionRegistry& process_wide();

    // Registers `sender` under `device_id`, replacing (and dropping) any older entry.
    void insert(std::string device_id, PacketSender sender);
    // Queues `packet` for the device's task without waiting. The packet comes back untouched when
    // no task is registered under the id or the registered task has ended.
    std::optional<Packet> send(std::string_view device_id, Packet packet);
    // Removes the entry only when it feeds the same channel as `own`.
    void remove(std::string_view device_id, const PacketSender& own);
    bool contains(std::string_view device_id) const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    mutable std::mutex mutex_;
    std::unordered_map<std::string, PacketSender, Hash, std::equal_to<>> entries_;
};

}  // namespace tolvane::engine::playback::control
