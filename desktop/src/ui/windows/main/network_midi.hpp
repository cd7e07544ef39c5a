#pragma once
// The project's MIDI devices applied to the MIDI engine, 600 ms after the last change of the
// list: the list is published to the engine's readers, status lines of devices that left are
// removed, the MIDI hub is asked to reopen its ports, and exactly one network session runs per
// network device. A session is started for a new network device, restarted when its peer host
// (trimmed) or port changes, and ended when its device is removed or stops being a network
// device; any other edit (a name, ports, listen, blanks around the host) leaves it running.
#include <functional>
#include <vector>

#include "engine/devices.hpp"
#include "engine/state/global_store.hpp"
#include "runtime/executor.hpp"
#include "runtime/task.hpp"

namespace runtime {
class EngineExecutor;
}

namespace tolvane::ui::windows::main {

inline constexpr runtime::Duration midi_apply_delay = std::chrono::milliseconds(600);

// Steps of an apply that run without waiting; true when the list differed from the published one
// and was applied.
using MidiDevicesApply = std::function<bool(std::vector<engine::MidiDevice>)>;

// The process-wide MIDI engine's apply, with sessions on `engine` (which outlives them).
MidiDevicesApply engine_midi_devices_apply(runtime::EngineExecutor& engine);

// `apply_midi_devices`: waits 600 ms, then applies. Dropped during the wait, it does nothing.
runtime::Task<void> apply_midi_devices(std::vector<engine::MidiDevice> devices, MidiDevicesApply apply);

struct NetworkMidiEffectState {
    runtime::JoinHandle<void> pending;  // the last apply task started
};

// `network_midi_effect`: reads the project's MIDI devices (subscribing), cancels the pending
// apply and spawns a new one with a copy of the list on `executor`.
void network_midi_effect(const engine::state::AppStore& store, NetworkMidiEffectState& state,
                         runtime::UiExecutor& executor, MidiDevicesApply apply);

}  // namespace tolvane::ui::windows::main
