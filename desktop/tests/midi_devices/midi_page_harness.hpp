#pragma once
// The MIDI Devices tab on the device pages' harness, inside a host that can take the tab away
// while the window stays (as switching tabs does), with registries the test fills.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reactive/hooks.hpp"
#include "support/device_page.hpp"
#include "ui/components/midi_devices/midi_devices_list.hpp"
#include "ui/components/midi_devices/midi_poll.hpp"

namespace midi_page_test {

using namespace device_page_test;
namespace midi = tolvane::ui::components::midi_devices;

inline MidiDevice device(std::string id, MidiDeviceKind kind = MidiDeviceKind::Port) {
    MidiDevice d;
    d.id = id;
    d.name = "MIDI " + id;
    d.kind = kind;
    d.port = 5008;
    return d;
}

struct HostProps {
    AppStore* store;
    reactive::Signal<bool> shown;
    friend bool operator==(const HostProps&, const HostProps&) = default;
};

inline reactive::Element host(const HostProps& p) {
    if (!p.shown.read()) return reactive::el("div").cls("other-tab").build();
    return reactive::el("div").child(reactive::component(midi::midi_devices_list, midi::MidiDevicesListProps{p.store})).build();
}

struct MidiPage : DevicePage {
    reactive::Signal<bool> shown{true};
    // What the engine's registries hold, and how often the tab looked a status up.
    midi::MidiPortLists ports;
    std::map<std::string, midi::MidiStatus, std::less<>> statuses;
    int status_lookups = 0;

    const std::vector<MidiDevice>& devices() { return store().peek().project.mididevices; }
    void set_devices(std::vector<MidiDevice> list) {
        store().project().update([&](project::Project& p) { p.mididevices = std::move(list); });
        render();
    }
    std::string ids() { return ids_of(devices()); }

    void mount() {
        midi::MidiRegistries registries{[this] { return ports; },
                                        [this](std::string_view id) -> std::optional<midi::MidiStatus> {
                                            ++status_lookups;
                                            const auto found = statuses.find(id);
                                            if (found == statuses.end()) return std::nullopt;
                                            return found->second;
                                        }};
        mount_page(reactive::component(host, HostProps{&store(), shown}),
                   [registries](reactive::VirtualDom& d) { d.provide_root_context(registries); });
    }
    // One poll period later.
    void tick() { r->advance(std::chrono::milliseconds(300)); }
};

}  // namespace midi_page_test
