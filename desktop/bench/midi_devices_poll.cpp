// One pass of the MIDI Devices tab's poll when nothing changed: the port lists and the selected
// device's status copied from the engine's registries (1,000 devices in the show, the selected
// one with a status), compared with what the tab shows, and nothing written. Goal: under 20 µs,
// and `writes` 0 (an unchanged pass renders nothing).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/midi/midi_devices.hpp"
#include "engine/project/project.hpp"
#include "engine/state/global_store.hpp"
#include "ui/components/midi_devices/midi_poll.hpp"

namespace bench_midi_devices_poll {

namespace {

namespace state = tolvane::engine::state;
namespace midi = tolvane::ui::components::midi_devices;

void UnchangedPollPass(benchmark::State& bench) {
    state::AppStore store{state::GlobalStore{}, state::Services{}};
    std::vector<tolvane::engine::MidiDevice> devices(1000);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        devices[i].id = "device-" + std::to_string(i);
        devices[i].name = "MIDI " + std::to_string(i + 1);
    }
    store.project().update([&](tolvane::engine::project::Project& p) { p.mididevices = devices; });
    tolvane::engine::midi::replace_midi_devices(devices);
    tolvane::engine::midi::set_midi_device_status("device-500", true, "Connected", false);

    const midi::MidiLive live{reactive::Signal<midi::MidiPortLists>{}, reactive::Signal<std::optional<midi::MidiStatus>>{}};
    const midi::MidiRegistries registries;
    (void)midi::poll_midi_once(store, 500, live, registries);  // the first pass fills the tab
    std::int64_t writes = 0;
    for (auto _ : bench) writes += midi::poll_midi_once(store, 500, live, registries) ? 1 : 0;
    bench.counters["writes"] = static_cast<double>(writes);
}
BENCHMARK(UnchangedPollPass);

}  // namespace

}  // namespace bench_midi_devices_poll
