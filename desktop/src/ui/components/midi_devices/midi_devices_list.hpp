#pragma once
// The MIDI Devices tab of the Settings window: the project's MIDI devices in the shared list with
// an add button above it and, beside it, the form of the selected device with its live status.
//
// The tab owns its selection (a position in the project's MIDI devices, 0 at first). A click
// selects a row, a drag of a row's handle moves the device, a row's delete button and, through
// the window's key bridge, Delete or Ctrl+Backspace ask before deleting; the arrows move the
// selection. While the tab is shown it reads the present ports and the selected device's status
// from the MIDI engine every 300 ms (a MidiRegistries context replaces the engine's readers).
//
// Needs the window's AlertLens, RowPlayback and DeskRowsContext in its context (the Settings
// window provides them). UI thread only.
#include "engine/state/global_store.hpp"
#include "reactive/element.hpp"

namespace tolvane::ui::components::midi_devices {

struct MidiDevicesListProps {
    engine::state::AppStore* store = nullptr;
    friend bool operator==(const MidiDevicesListProps&, const MidiDevicesListProps&) = default;
};

reactive::Element midi_devices_list(const MidiDevicesListProps& props);

}  // namespace tolvane::ui::components::midi_devices
