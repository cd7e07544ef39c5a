#include "ui/components/midi_devices/midi_poll.hpp"

#include <chrono>
#include <string>

#include "runtime/time.hpp"

namespace tolvane::ui::components::midi_devices {

namespace {

constexpr auto poll_period = std::chrono::milliseconds(300);

// The same names in another order are a change: the pickers list them in the system's order.
bool same_ports(const MidiPortLists& a, const MidiPortLists& b) {
    return a.inputs == b.inputs && a.outputs == b.outputs;
}

}  // namespace

bool poll_midi_once(engine::state::AppStore& store, std::uint64_t selected, const MidiLive& live,
                    const MidiRegistries& registries) {
    bool wrote = false;
    MidiPortLists ports = registries.ports();
    if (!same_ports(ports, live.ports.peek())) {
        live.ports.write(std::move(ports));
        wrote = true;
    }
    std::optional<MidiStatus> status;
    const auto& devices = store.project().peek().mididevices;
    if (selected < devices.size()) {
        const std::string id = devices[selected].id;  // the project is not touched while the lock is held
        status = registries.status(id);
    }
    if (status != live.status.peek()) {
        live.status.write(std::move(status));
        wrote = true;
    }
    return wrote;
}

runtime::Task<void> poll_midi_ports_and_status(engine::state::AppStore& store, reactive::Signal<std::uint64_t> selected,
                                               MidiLive live, MidiRegistries registries) {
    for (;;) {
        (void)poll_midi_once(store, selected.peek(), live, registries);
        co_await runtime::sleep(poll_period);
    }
}

}  // namespace tolvane::ui::components::midi_devices
