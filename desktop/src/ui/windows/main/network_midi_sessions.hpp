#pragma once
// The part of applying the MIDI device list that runs without waiting, over a session registry
// and a session spawner that tests can replace. Brings in Asio (the session types): include it
// only from network_midi.cpp and its tests.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices.hpp"
#include "rtpmidi/endpoint.hpp"
#include "rtpmidi/session.hpp"

namespace tolvane::ui::windows::main {

using NetworkSessionSpawner = std::function<rtpmidi::NetworkSessionHandle(rtpmidi::SessionSettings, rtpmidi::SessionMode)>;

// The host as a session uses it: blanks at both ends removed.
std::string_view trimmed_host(std::string_view host) noexcept;

// Listens on the device's port when its trimmed host is empty, else invites that host there.
rtpmidi::SessionMode network_session_mode(const engine::MidiDevice& device);

// The desk's session settings for a device: the name "Tolvane", 5 s keep-alive, 15 s silence,
// 1 s invitation wait and retry, no end-of-session datagram first, and callbacks that hand
// received MIDI and status to the MIDI engine under the device's id.
rtpmidi::SessionSettings network_session_settings(std::string device_id);

// Under the registry's lock: ends the sessions whose device is gone, no longer a network device,
// or has another trimmed host or port, then starts one for every network device without one, in
// list order.
void reconcile_network_sessions(const std::vector<engine::MidiDevice>& devices, rtpmidi::NetworkMidiSessions& sessions,
                                const NetworkSessionSpawner& spawn);

// The whole apply after the wait: nothing when `devices` equals the published list; otherwise
// publish it, drop the status lines of devices that left, ask the hub for a re-scan and reconcile
// the sessions. True when it applied.
bool apply_midi_device_list(std::vector<engine::MidiDevice> devices, rtpmidi::NetworkMidiSessions& sessions,
                            const NetworkSessionSpawner& spawn);

}  // namespace tolvane::ui::windows::main
