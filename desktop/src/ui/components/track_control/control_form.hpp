#pragma once
// What the parts of the control track editor's form share within one render:
// the writer of the track's control fields, the editor's three signals, the
// device's console model and OSC preset, and the preset message the command is
// shown as. UI thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/state/global_store.hpp"
#include "engine/tracks/track.hpp"
#include "reactive/element.hpp"
#include "reactive/signal.hpp"
#include "reactive/store.hpp"
#include "ui/components/track_control/control_rules.hpp"
#include "ui/components/track_control/preset_match.hpp"
#include "ui/components/track_editor/editor_form.hpp"

namespace tolvane::ui::components::track_control {

// Writes the control fields of the track the form showed. Each write is one
// write guard, then one notification; a handler that outlives its track
// (deleted, or of another kind since) writes nothing and reports false.
class ControlWriter {
public:
    ControlWriter(reactive::Lens<engine::Track> track, std::string id);

    bool update(const std::function<void(engine::ControlTrack&)>& edit) const;
    // Puts `command` in the place of the track's command, whatever that was.
    bool replace(ControlCommand command) const;
    // The track's control fields now, without subscribing; none when the track is
    // gone.
    const engine::ControlTrack* peek() const;

private:
    reactive::Lens<engine::Track> track_;
    std::string id_;
};

// Kept for the editor's life; only the selection handlers set them.
struct EditorSignals {
    reactive::Signal<bool> raw_osc_number;                      // "OSC number" chosen as the channel kind
    reactive::Signal<bool> custom_command;                      // "Custom" chosen over the device's preset
    reactive::Signal<std::optional<PresetPick>> preset_choice;  // the preset message chosen last
};

using SharedPreset = std::shared_ptr<const engine::OscPreset>;

// The OSC preset of `name`, loaded off the UI thread at the first render and
// again whenever the name differs from the one loaded last; none for the empty
// name, a name without a preset file, and until the load for the name has
// finished (the editor renders again then).
SharedPreset use_osc_preset(const std::string& name);

struct FormInputs {
    engine::state::AppStore* store = nullptr;
    ControlWriter write;
    EditorSignals signals;
    bool digico = false;               // the device is an OSC device of the console model
                                       // "DiGiCo S-Series"
    SharedPreset preset;               // the device's OSC preset, if it has one
    std::optional<PresetMatch> shown;  // the preset message an OSC custom command is shown as
};

// The form's four-column grid, the one every track editor lays its rows on.
using Grid = track_editor::FormGrid;

// A MIDI message field: a labelled row with a stepper whose number reaches
// `on_change` as a byte within min..max (raised to min, lowered to max,
// truncated).
struct MidiNumberProps {
    std::string label;
    std::uint8_t value = 0;
    std::uint8_t min = 0, max = 127;
    reactive::Callback<std::uint8_t> on_change;
};
void midi_number(Grid& grid, MidiNumberProps props);

// ---- the parts of the form, in the order they stand
// --------------------------------------------- "Device".
void device_row(Grid& grid, const FormInputs& in, const std::string& device);
// "Command Type" or "Message", with the channel rows or preset rows under it.
void command_section(Grid& grid, const FormInputs& in, const ControlCommand& command);
// The channel kind and number of an OSC fader or mute, for a device without a
// preset.
void channel_rows(Grid& grid, const FormInputs& in, std::uint16_t channel);
// The shown preset message's row, and its "Value" row when its template has a
// "{}".
void preset_rows(Grid& grid, const FormInputs& in);
// The rows of the command's values.
void value_rows(Grid& grid, const FormInputs& in, const ControlCommand& command);

}  // namespace tolvane::ui::components::track_control
