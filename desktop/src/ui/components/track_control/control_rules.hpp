#pragma once
// The control track editor's pure rules: the commands a device, a command type
// or a message kind starts from, the clamps of the value rows, the mix routes'
// channel counts, the OSC channel as a kind and a number, and the option lists
// of the "Device" and "Command Type" rows. No store, no UI: plain values in,
// plain values out. Any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/dropdown/dropdown.hpp"
#include "engine/control_command.hpp"
#include "engine/devices.hpp"
#include "engine/osc_preset.hpp"
#include "engine/playback/control/vocabulary.hpp"

namespace tolvane::ui::components::track_control {

using engine::ControlCommand;
using engine::playback::control::ConsoleChannelKind;
using Options = std::vector<shared_ui::components::DropdownOption>;

// ---- numbers
// -----------------------------------------------------------------------------------
// A stepper's real number within low..high: raised to low, then lowered to
// high, then truncated towards zero. A NaN reads as low.
std::uint16_t clamp_number(double x, std::uint16_t low, std::uint16_t high) noexcept;

// How many channels a console mix route offers (48 for the inputs, 1 for the LR
// master, ...).
std::uint8_t route_channel_count(engine::MixerRoute route) noexcept;
// How many numbers an OSC channel kind holds: Input 60, Bus 24, Control Group
// 10, Master 1, and 127 plain OSC numbers.
std::uint16_t channel_kind_count(ConsoleChannelKind kind) noexcept;
// The stored channel of number `n` in `kind`, n first limited to 1..count of
// the kind.
std::uint16_t channel_of_number(ConsoleChannelKind kind, double n) noexcept;

// The channel of an OSC fader or mute as its rows show it: a kind, the number
// within it, and whether the kind has a row of its own (only for a DiGiCo
// S-Series console).
struct ShownChannel {
    ConsoleChannelKind kind = ConsoleChannelKind::Raw;
    std::uint16_t number = 0;
    bool kind_row = false;
    friend bool operator==(const ShownChannel&, const ShownChannel&) = default;
};
ShownChannel shown_channel(std::uint16_t channel, bool digico, bool raw_osc_number) noexcept;

// ---- labels
// ------------------------------------------------------------------------------------
// "Custom", "Snapshot", "Next Snapshot", "Previous Snapshot", "Fader" or
// "Mute".
std::string_view control_action_label(const engine::ControlAction& action) noexcept;

// ---- new commands
// --------------------------------------------------------------------------------
// The command a newly chosen device gives a track: by the control device's
// type, a MIDI device's empty hex text, or no command for an id of no device.
ControlCommand device_default_command(const std::vector<engine::ControlDevice>& controls,
                                      const std::vector<engine::MidiDevice>& midis, std::string_view id);
// The command after a device change: the current one when it is of the
// default's family (every grandMA form counts as one), else the default.
ControlCommand command_after_device_change(ControlCommand current, ControlCommand fresh);

// The command a "Command Type" or "Message" choice starts; none for a value the
// list does not offer. The OSC one keeps the channel of a current fader or mute
// for a new fader or mute.
std::optional<ControlCommand> grandma_command_of_type(std::string_view type);
std::optional<ControlCommand> allen_heath_command_of_type(std::string_view type);
std::optional<ControlCommand> osc_command_of_type(std::string_view type, const ControlCommand& current);
std::optional<ControlCommand> midi_command_of_kind(std::string_view kind);

// The console fader with another route; none for a text that names no route. A
// shown channel of 0 becomes 1, one beyond the route's count the count.
std::optional<engine::SqFaderCmd> fader_on_route(engine::SqFaderCmd shown, std::string_view route_text);

// ---- option lists
// ----------------------------------------------------------------------------------
// The project's control devices, then its MIDI devices labelled "{} (MIDI)".
Options device_options(const std::vector<engine::ControlDevice>& controls,
                       const std::vector<engine::MidiDevice>& midis);
// "Select device" when `id` names no device of either list (the empty id
// included).
std::optional<std::string> device_shown_text(const std::vector<engine::ControlDevice>& controls,
                                             const std::vector<engine::MidiDevice>& midis, std::string_view id);

// The "Command Type" row of an OSC command: its options and the selected value.
struct CommandChoice {
    Options options;
    std::string selected;
    friend bool operator==(const CommandChoice&, const CommandChoice&) = default;
};
// Without a preset: the six DiGiCo types or "Custom" alone; with one: "Custom",
// then the preset's groups by position. Either way a type the list lacks is
// appended as "{} (not in device preset)". `shown_group` is the group of the
// preset message the command is shown as, if any.
CommandChoice osc_command_choice(const engine::ControlAction& action, engine::ConsoleModel console,
                                 const engine::OscPreset* preset, std::optional<std::size_t> shown_group);

// The "Message" kinds of a MIDI command and the "Command Type" options of the
// other families.
Options midi_kind_options();
Options grandma_type_options();
Options allen_heath_type_options();
// The nine mix routes and the five OSC channel kinds, by identifier and label.
Options route_options();
Options channel_kind_options();

}  // namespace tolvane::ui::components::track_control
