#pragma once
// The MIDI hub: one thread, "midi-hub", that owns the system MIDI ports of every MIDI device of
// kind Port. Each pass (every second, or within 100 ms of a rescan request) re-reads the device
// list and the system's port lists, closes inputs nobody wants or the system no longer lists,
// opens the wanted ones that appeared, prunes and opens outputs in `midi_output_table`, and
// publishes each port device's status and the port names for the MIDI devices panel.
//
// Open inputs belong to the hub thread alone; the output table, the port lists and the set of
// open warnings each have their own lock, never two held at once and none while a port opens or
// a status is published. A port that keeps failing to open is warned about once until it opens.
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/midi/midi_input.hpp"
#include "platform/midi_ports.hpp"

namespace tolvane::engine::midi {

// The port names the hub's latest pass saw, in the system's order.
struct MidiPortLists {
    std::vector<std::string> inputs, outputs;
};
MidiPortLists midi_port_lists();

// A port of that direction ("input" or "output") opened: its warning may be given again.
void midi_port_opened(std::string_view direction, std::string_view port);

// The hub thread's state and one pass over it.
class MidiHub {
public:
    explicit MidiHub(platform::MidiPortLibrary& ports) : ports_(ports) {}
    void pass();
    bool input_open(std::string_view name) const { return inputs_.find(name) != inputs_.end(); }

private:
    struct OpenInput {
        std::shared_ptr<MidiInputReceiver> receiver;
        std::unique_ptr<platform::MidiInputConnection> connection;
    };
    platform::MidiPortLibrary& ports_;
    std::map<std::string, OpenInput, std::less<>> inputs_;
};

// Passes until stopped: after each, wait up to one second, ending early on a rescan request.
void midi_hub_loop(std::stop_token stop, platform::MidiPortLibrary& ports);

// Starts "midi-hub" and then "mtc-out", once per process however often it is called; true on the
// call that started them. The threads run until the process ends.
bool start_midi_threads();
// The same with another port library (tests).
bool start_midi_threads(std::unique_ptr<platform::MidiPortLibrary> ports);

}  // namespace tolvane::engine::midi
