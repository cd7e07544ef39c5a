#pragma once
// The handlers the control track editor's controls carry. Each is made anew at
// every render and carries what it needs of that render (the values its row
// showed); a value edit stores the whole command in its row's form, a selection
// change starts the chosen command or sets a signal. UI thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "components/dropdown/dropdown.hpp"
#include "reactive/callback.hpp"
#include "ui/components/track_control/control_form.hpp"

namespace tolvane::ui::components::track_control {

using shared_ui::components::DropdownSelectHandler;

// ---- selection changes
// -------------------------------------------------------------------------
// Stores the chosen id and the device's default command, keeping the command of
// the same family.
DropdownSelectHandler device_change(const FormInputs& in);
// A "Command Type" or "Message" choice: the command that `start` gives for the
// chosen value (read against the command at the event), or nothing for a value
// it does not know.
DropdownSelectHandler new_command(
    const FormInputs& in, std::function<std::optional<ControlCommand>(std::string_view, const ControlCommand&)> start);
// The channel kind of an OSC fader or mute: `shown_number` is the number the
// row showed.
DropdownSelectHandler channel_kind_change(const FormInputs& in, std::uint16_t shown_number);
// The "Command Type" list of a device with a preset: a group's first message,
// or free text.
DropdownSelectHandler preset_command_choice(const FormInputs& in);
// Another message of the shown group, with the value shown so far.
DropdownSelectHandler preset_message_choice(const FormInputs& in);
// The "Value" typed for the shown message's "{}".
reactive::Callback<std::string> preset_value_input(const FormInputs& in);

// The channel of the track's OSC fader or mute, in place; any other command
// stays as it is.
void set_osc_channel(const ControlWriter& write, std::uint16_t channel);

// ---- value edits
// ---------------------------------------------------------------------------------
// A text row: stores `make(text)`.
reactive::Callback<std::string> text_edit(const FormInputs& in, std::function<ControlCommand(std::string)> make);
// A stepper row: stores `make(n)` with the number clamped to low..high.
reactive::Callback<double> number_edit(const FormInputs& in, std::uint16_t low, std::uint16_t high,
                                       std::function<ControlCommand(std::uint16_t)> make);
// The number within a channel kind: the stored channel through set_osc_channel.
reactive::Callback<double> channel_number_edit(const FormInputs& in, ConsoleChannelKind kind);
// The console fader's route; a text that names no route stores nothing.
DropdownSelectHandler route_change(const FormInputs& in, engine::SqFaderCmd shown);

}  // namespace tolvane::ui::components::track_control
