#pragma once
// The MIDI Devices tab's view of the MIDI engine: the port names present now and the status of
// the selected device, copied from the engine's registries every 300 ms while the tab is shown.
// Each signal is written only when its value changed, so an unchanged pass renders nothing.
//
// UI thread only. The two registries are read one after the other, each lock held for one copy.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/midi/midi_devices.hpp"
#include "engine/midi/midi_hub.hpp"
#include "engine/state/global_store.hpp"
#include "reactive/signal.hpp"
#include "runtime/task.hpp"

namespace tolvane::ui::components::midi_devices {

using engine::midi::MidiPortLists;
using engine::midi::MidiStatus;

// Where the tab reads the engine: the registries themselves unless a host (a test) provides
// other readers as a context.
struct MidiRegistries {
    std::function<MidiPortLists()> ports = engine::midi::midi_port_lists;
    std::function<std::optional<MidiStatus>(std::string_view)> status = engine::midi::midi_status;
};

// What the pass writes and the form shows.
struct MidiLive {
    reactive::Signal<MidiPortLists> ports;
    reactive::Signal<std::optional<MidiStatus>> status;
};

// One pass: the port lists, then the status of the device at `selected` (none, and no look-up,
// past the end of the list). Returns whether it wrote a signal.
bool poll_midi_once(engine::state::AppStore& store, std::uint64_t selected, const MidiLive& live,
                    const MidiRegistries& registries);

// A pass now and then every 300 ms, until the task is cancelled with the tab.
runtime::Task<void> poll_midi_ports_and_status(engine::state::AppStore& store, reactive::Signal<std::uint64_t> selected,
                                               MidiLive live, MidiRegistries registries);

}  // namespace tolvane::ui::components::midi_devices
