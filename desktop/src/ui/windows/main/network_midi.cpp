/*
 * Carries edits of the project's MIDI device list through to the running engine and its network
 * sessions. The effect copies the list and starts a delayed task, replacing the one still waiting,
 * so a burst of edits ends in one apply. The apply compares the list with the published one,
 * publishes it, raises the re-scan flag and then brings the session registry into line. Sessions
 * report back through callbacks that carry the device id, not a pointer to the device, so
 * replacing the list does not disturb them.
 */
#include "ui/windows/main/network_midi.hpp"

#include <algorithm>

#include "engine/midi/midi_devices.hpp"
#include "engine/midi/midi_input.hpp"
#include "runtime/engine.hpp"
#include "runtime/time.hpp"
#include "ui/windows/main/network_midi_sessions.hpp"

namespace tolvane::ui::windows::main {

using engine::MidiDevice;
using engine::MidiDeviceKind;

// The result is a view into the argument and lives no longer than it. For " desk " the first kept
// index is 1 and the last is 4, so 4 characters remain. An all-blank host must return early:
// substr at npos would throw, which ends the program in a noexcept function.
std::string_view trimmed_host(std::string_view host) noexcept {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const auto first = host.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return host.substr(first, host.find_last_not_of(blanks) - first + 1);
}

rtpmidi::SessionMode network_session_mode(const MidiDevice& device) {
    const auto host = trimmed_host(device.host);
    if (host.empty()) return rtpmidi::ListenMode{device.port};
    // The trimmed view points into the device, so the mode gets a string of its own.
    return rtpmidi::ConnectMode{std::string(host), device.port};
}

rtpmidi::SessionSettings network_session_settings(std::string device_id) {
    rtpmidi::SessionSettings settings;
    settings.name = "Tolvane";
    settings.clock_sync_interval = std::chrono::seconds(5);
    settings.peer_timeout = std::chrono::seconds(15);
    settings.invitation_wait = std::chrono::seconds(1);
    settings.retry_delay = std::chrono::seconds(1);
    settings.bye_before_invite = false;
    settings.on_message = [id = device_id](std::span<const std::uint8_t> message) {
        engine::midi::receive_network_midi(id, message);
    };
    settings.on_takeover = [id = device_id](std::string taker, std::string loser) {
        engine::midi::report_network_midi_takeover(id, taker, loser);
    };
    // The id is moved here, so this must stay the last callback that takes it; the two above need
    // their own copies first.
    settings.on_status = [id = std::move(device_id)](bool connected, std::string text) {
        engine::midi::report_network_midi_status(id, connected, std::move(text));
    };
    return settings;
}

// Two passes: the first ends sessions that no longer fit, the second starts those that are absent.
// A changed port goes through both: 5004 edited to 5006 erases the old entry, and the second pass
// finds none and starts a new session. The lock is held throughout, so `spawn` is called with it
// held.
void reconcile_network_sessions(const std::vector<MidiDevice>& devices, rtpmidi::NetworkMidiSessions& sessions,
                                const NetworkSessionSpawner& spawn) {
    // Matches id and kind together, so a device that kept its id but is no longer a network device
    // counts as gone.
    const auto network_device = [&](std::string_view id) -> const MidiDevice* {
        const auto it = std::find_if(devices.begin(), devices.end(), [&](const MidiDevice& d) {
            return d.id == id && d.kind == MidiDeviceKind::Network;
        });
        return it == devices.end() ? nullptr : &*it;
    };
    std::lock_guard lock(sessions.lock);
    for (auto it = sessions.entries.begin(); it != sessions.entries.end();) {
        const MidiDevice* device = network_device(it->first);
        if (device && trimmed_host(device->host) == it->second.host && device->port == it->second.port) {
            ++it;
            continue;
        }
        // Cancelled before the erase, because the token is reached through the entry's handle and
        // goes with it.
        it->second.handle.token.cancel();
        it = sessions.entries.erase(it);
    }
    for (const auto& device : devices) {
        // Entries added earlier in this loop count too, so a second network device with the same
        // id gets no second session.
        if (device.kind != MidiDeviceKind::Network || sessions.entries.contains(device.id)) continue;
        auto handle = spawn(network_session_settings(device.id), network_session_mode(device));
        sessions.entries.emplace(device.id, rtpmidi::NetworkSessionEntry{std::string(trimmed_host(device.host)),
                                                                         device.port, std::move(handle)});
    }
}

bool apply_midi_device_list(std::vector<MidiDevice> devices, rtpmidi::NetworkMidiSessions& sessions,
                            const NetworkSessionSpawner& spawn) {
    if (*engine::midi::midi_device_snapshot() == devices) return false;
    std::vector<std::string> ids;
    ids.reserve(devices.size());
    for (const auto& device : devices) ids.push_back(device.id);
    // Passed without a move, because the sessions are reconciled from the same list below.
    engine::midi::replace_midi_devices(devices);
    engine::midi::remove_midi_statuses_except(ids);
    // After the list: the hub reads the new list once it sees the flag.
    engine::midi::midi_rescan_requested().store(true, std::memory_order_release);
    reconcile_network_sessions(devices, sessions, spawn);
    return true;
}

MidiDevicesApply engine_midi_devices_apply(runtime::EngineExecutor& engine) {
    return [&engine](std::vector<MidiDevice> devices) {
        return apply_midi_device_list(std::move(devices), rtpmidi::network_midi_sessions(),
                                      [&engine](rtpmidi::SessionSettings settings, rtpmidi::SessionMode mode) {
                                          return rtpmidi::spawn_network_midi_session(engine.executor(),
                                                                                     std::move(settings), std::move(mode));
                                      });
    };
}

// The list and the function are held in the coroutine's frame during the wait. The sleep is the
// only suspension point, so once it is over an abort can no longer split the apply.
runtime::Task<void> apply_midi_devices(std::vector<MidiDevice> devices, MidiDevicesApply apply) {
    co_await runtime::sleep(midi_apply_delay);
    apply(std::move(devices));
}

void network_midi_effect(const engine::state::AppStore& store, NetworkMidiEffectState& state,
                         runtime::UiExecutor& executor, MidiDevicesApply apply) {
    auto devices = store.project().field(&engine::project::Project::mididevices, engine::state::project_mididevices_step).read();
    // The wait starts afresh with each change: edits at 0, 200 and 400 ms give one apply, at about
    // 1000 ms, with the list of the last edit.
    state.pending.abort();
    state.pending = executor.spawn(apply_midi_devices(std::move(devices), std::move(apply)));
}

}  // namespace tolvane::ui::windows::main
