#pragma once
// The long-lived connection tasks of control devices and the one-shot sends, all engine
// coroutines:
//   - an OSC connection per grandMA3 or OSC device: one UDP socket, the packets queued for the
//     device, an empty bundle every 5 s so the device has something to answer;
//   - a Behringer Wing listener per Wing: the same over UDP port 2223, plus a subscription every
//     8 s and the GPIO buttons A-D turned into transport commands for the main window;
//   - an Allen & Heath SQ link per SQ console: a TCP connection to its MIDI port kept open, the
//     MIDI blocks queued for it written as they come, MIDI machine control read back;
//   - grandMA commands: a grandMA2 gets one TCP exchange per command, a grandMA3 a "/cmd" packet;
//     one command at a time per console, in the order they asked.
// Each task is registered in the connection registry under its device id and ends only when its
// cancellation token fires; it then removes its entry if the entry is still its own.
//
// Internal to the control code: brings in Asio.
#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/devices.hpp"
#include "engine/events/main_window_event.hpp"
#include "engine/playback/control/environment.hpp"
#include "runtime/cancellation.hpp"

namespace tolvane::engine::playback::control {

using EnvironmentRef = std::shared_ptr<const ControlEnvironment>;

// Register a new channel under the device id (replacing an older entry) and spawn the task.
// `address` is "host:port" as socket_address_text() makes it.
void start_osc_connection(EnvironmentRef env, std::string device_id, std::string address,
                          runtime::CancellationToken token);
void start_wing_listener(EnvironmentRef env, std::string device_id, std::string address, bool subscribe,
                         runtime::CancellationToken token, MainWindowSender events);
// The link forms "ip:port" itself.
void start_sq_link(EnvironmentRef env, std::string device_id, std::string ip, bool midi_transport,
                   runtime::CancellationToken token, MainWindowSender events);

// Offers a packet to the device's live connection; without one it goes as a one-off datagram
// from a fresh socket labelled "OSC". Failures are logged by the UDP rules.
boost::asio::awaitable<void> deliver_osc_packet(const ControlEnvironment& env, std::string_view device_ref,
                                                Packet packet, std::string_view address);

// Delivers a command line to a grandMA console. True when the kind is GrandMA2 or GrandMA3,
// whatever happened on the network (failures are logged); false, with nothing sent, when the
// kind is absent or another one.
boost::asio::awaitable<bool> send_grandma_command(const ControlEnvironment& env, std::string_view device_id,
                                                  const std::optional<ControlDeviceKind>& kind, std::string_view command);

// Takes every block waiting in an SQ link's channel without waiting, discards them and logs how
// many (when there were any). Returns the count.
std::size_t drop_queued_sq_commands(PacketReceiver& commands);
// One complete MIDI message from an SQ console: MIDI machine control goes to the main window as a
// transport command with the current instant; everything else is discarded.
void forward_sq_midi(MainWindowSender& events, std::span<const std::uint8_t> message);

}  // namespace tolvane::engine::playback::control
