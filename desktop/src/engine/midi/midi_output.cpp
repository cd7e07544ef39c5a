#include "engine/midi/midi_output.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/log.hpp"
#include "engine/midi/midi_devices.hpp"
#include "engine/midi/midi_stream.hpp"
#include "rtpmidi/endpoint.hpp"

namespace tolvane::engine::midi {
namespace {

// "[90, 3C]".
std::string bracketed_hex(std::span<const std::uint8_t> bytes) { return fmt::format("[{:02X}]", fmt::join(bytes, ", ")); }

bool send_to_port(const MidiDevice& device, std::span<const std::uint8_t> bytes) {
    if (device.output.empty()) return false;
    std::shared_ptr<MidiOutputPort> port;
    {
        auto& table = midi_output_table();
        const std::scoped_lock lock(table.lock);
        const auto it = table.ports.find(device.output);
        if (it == table.ports.end()) return false;
        port = it->second;
    }
    // The port library takes one message at a time. Bytes that hold no complete message are the
    // caller's mistake, not the port's: the port stays open.
    const auto messages = split_midi_messages(bytes);
    if (messages.empty()) {
        TLOG_WARN(hub_log_target, "midi: no complete MIDI message in {}", bracketed_hex(bytes),
                  core::log::kv("port", device.output));
        return false;
    }
    std::string failure;
    {
        const std::scoped_lock lock(port->lock);
        for (const auto& message : messages) {
            if (auto sent = port->connection->send(message); !sent) {
                failure = std::move(sent.error());
                break;
            }
        }
    }
    if (failure.empty()) return true;
    TLOG_WARN(hub_log_target, "midi: send failed, reopening: {}", failure, core::log::kv("port", device.output));
    {
        auto& table = midi_output_table();
        const std::scoped_lock lock(table.lock);
        const auto it = table.ports.find(device.output);
        if (it != table.ports.end() && it->second == port) table.ports.erase(it);
        midi_rescan_requested().store(true, std::memory_order_release);
    }
    return false;
}

bool send_to_session(const MidiDevice& device, std::span<const std::uint8_t> bytes) {
    auto& sessions = rtpmidi::network_midi_sessions();
    const std::scoped_lock lock(sessions.lock);
    const auto it = sessions.entries.find(device.id);
    if (it == sessions.entries.end()) return false;
    if (bytes.size() > 2000) {
        TLOG_WARN(rtpmidi::log_target, "midi: {} byte message too long for RTP-MIDI, not sent", bytes.size());
        return false;
    }
    auto list = midi_to_command_list(bytes);
    if (list.empty()) {
        TLOG_WARN(rtpmidi::log_target, "midi: no complete MIDI message in {}", bracketed_hex(bytes));
        return false;
    }
    if (list.size() > rtpmidi::max_command_list) {
        TLOG_WARN(rtpmidi::log_target, "midi: {} byte message needs a {} byte command list, over RTP-MIDI's {}, not sent",
                  bytes.size(), list.size(), rtpmidi::max_command_list);
        return false;
    }
    auto& handle = it->second.handle;
    if (!handle.connected->load(std::memory_order_acquire)) return false;
    return handle.sender.send(std::move(list));
}

}  // namespace

MidiOutputTable& midi_output_table() {
    static MidiOutputTable table;
    return table;
}

std::vector<std::vector<std::uint8_t>> split_midi_messages(std::span<const std::uint8_t> bytes) {
    std::vector<std::vector<std::uint8_t>> messages;
    // No SysEx limit: none can be longer than the bytes themselves.
    MidiStreamAssembler assembler(bytes.size() + 1);
    assembler.feed(bytes, [&](std::span<const std::uint8_t> m) { messages.emplace_back(m.begin(), m.end()); });
    return messages;
}

std::vector<std::uint8_t> midi_to_command_list(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> list;
    MidiStreamAssembler assembler(bytes.size() + 1);
    assembler.feed(bytes, [&](std::span<const std::uint8_t> m) {
        if (!list.empty()) list.push_back(0x00);
        list.insert(list.end(), m.begin(), m.end());
    });
    return list;
}

bool send_midi_message(std::string_view device_id, std::span<const std::uint8_t> bytes) {
    const auto devices = midi_device_snapshot();
    const auto device = std::find_if(devices->begin(), devices->end(), [&](const auto& d) { return d.id == device_id; });
    if (device == devices->end()) return false;
    return device->kind == MidiDeviceKind::Port ? send_to_port(*device, bytes) : send_to_session(*device, bytes);
}

}  // namespace tolvane::engine::midi
