#pragma once
// The form of one MIDI device beside the list: its name, its connection (a pair of system ports,
// or an RTP-MIDI session with a peer and a port), "Transport & Cue Notes", the loopback warning
// and its live status.
//
// Its handlers are made for the device's id and find the device again when an event arrives:
// an edit that arrives once the device is gone, or once it has become the other kind of device
// than the control was made for, writes nothing. Every edit is one write of that device alone.
// UI thread only.
#include <optional>
#include <string>

#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"
#include "ui/components/midi_devices/midi_poll.hpp"

namespace tolvane::ui::components::midi_devices {

struct MidiDeviceFormProps {
    engine::state::AppStore* store = nullptr;
    std::string device_id;
    MidiLive live;  // read: the pickers' ports and the status line
    friend bool operator==(const MidiDeviceFormProps& a, const MidiDeviceFormProps& b) {
        return a.store == b.store && a.device_id == b.device_id;
    }
};

reactive::Element midi_device_form(const MidiDeviceFormProps& props);

}  // namespace tolvane::ui::components::midi_devices
