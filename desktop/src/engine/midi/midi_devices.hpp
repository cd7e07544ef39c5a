#pragma once
// The MIDI engine's small shared state: the current MIDI device list, the flag that asks the hub
// for an early pass, and each device's status line with the operation that records it, logs its
// changes and tells the operator.
//
// The device list is an immutable shared list behind an atomically replaced reference: readers
// (the hub, input callbacks, senders) take one reference per operation without locking. The
// status registry sits behind the MIDI lock, held only for one update or one copy.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/devices.hpp"

namespace tolvane::engine::midi {

// Log target of the MIDI engine.
inline constexpr std::string_view log_target = "Tolvane::engine::midi";

using MidiDeviceList = std::shared_ptr<const std::vector<MidiDevice>>;

MidiDeviceList midi_device_snapshot() noexcept;
void replace_midi_devices(std::vector<MidiDevice> devices);

// Raised (release) by whoever wants the hub's next pass now; the hub exchanges it with false.
std::atomic<bool>& midi_rescan_requested() noexcept;

struct MidiStatus {
    bool ok = false;
    std::string text;
    friend bool operator==(const MidiStatus&, const MidiStatus&) = default;
};

// A copy of the registry (device id → status) for the MIDI devices panel.
std::map<std::string, MidiStatus, std::less<>> midi_statuses();
// A copy of one device's entry, or none; the MIDI lock is held only for the copy.
std::optional<MidiStatus> midi_status(std::string_view device_id);
// The main window drops the entries of devices that left the project.
void remove_midi_statuses_except(const std::vector<std::string>& kept_ids);

// Stores a device's status. A change of the ok flag is logged (INFO "midi: {}" when ok, WARN
// when not) and, when notified, posted as a notice "MIDI {name}: {text}". A first report notifies
// only a problem; a flag change always notifies; an unchanged flag is stored silently. Devices
// not in the list are ignored.
void set_midi_device_status(std::string_view device_id, bool ok, std::string text, bool notify);

// The status callback of a network session: its connected flag and text. A change of the flag
// is logged and notified as above, but a peer can flap a session many times a second, so a
// device's notices are coalesced: a change is told at once when the device had no notice for
// network_status_notice_gap, and the changes after it are held back; flush_midi_status_notices
// (the hub's every pass) then tells the status the device has at the end of the gap, with how
// often it changed, so a short drop is never hidden and the last state is always told.
inline constexpr std::chrono::seconds network_status_notice_gap{10};
void report_network_midi_status(std::string_view device_id, bool connected, std::string text,
                                std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
// A stranger took over a network device's session (both peers named): stored as the device's
// status "{taker} took over the session from {loser}" with the flag lowered, logged at WARN and
// told at once, whatever the notice gate holds back (a takeover needs the session's holder quiet
// for half a minute, so they come no faster than that).
void report_network_midi_takeover(std::string_view device_id, const std::string& taker, const std::string& loser,
                                  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
void flush_midi_status_notices(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace tolvane::engine::midi
