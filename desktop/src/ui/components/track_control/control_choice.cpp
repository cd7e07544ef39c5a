// The "Device" row and the command choice under it: "Command Type" by the
// stored command's family (the device decides only which command a newly chosen
// device starts with), or "Message" for a MIDI command.
#include <utility>
#include <variant>

#include "core/overloaded.hpp"
#include "reactive/component.hpp"
#include "ui/components/track_control/control_form.hpp"
#include "ui/components/track_control/control_handlers.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::track_control {
namespace {

using core::Overloaded;

// Takes the options and the selected type from osc_command_choice, then goes one of two ways: a
// device with a preset gets the preset's handler and rows, one without gets the plain command
// types and, for a fader or mute, the channel rows.
void osc_section(Grid& grid, const FormInputs& in, const engine::ControlAction& action) {
    const auto console = in.digico ? engine::ConsoleModel::DigicoS : engine::ConsoleModel::None;
    const std::optional<std::size_t> shown_group =
        in.shown ? std::optional<std::size_t>(in.shown->pick.group) : std::nullopt;
    CommandChoice choice = osc_command_choice(action, console, in.preset.get(), shown_group);
    // The options are moved out by whichever branch builds the row, so the preset branch must
    // return before the code below looks at them. The return also means that a fader or mute
    // stored for a device with a preset gets no channel rows.
    if (in.preset) {
        grid.row("Command Type", controls::fill_dropdown(std::move(choice.options), std::move(choice.selected),
                                                         preset_command_choice(in)));
        if (in.shown) preset_rows(grid, in);
        return;
    }
    // "Custom" alone is no choice.
    if (choice.options.size() >= 2)
        grid.row("Command Type", controls::fill_dropdown(std::move(choice.options), std::move(choice.selected),
                                                         new_command(in, osc_command_of_type)));
    // Not tied to the dropdown above: a fader or mute gets its channel rows even when the type
    // list was too short to show.
    if (const auto* fader = std::get_if<engine::ActionFader>(&action)) channel_rows(grid, in, fader->channel);
    if (const auto* mute = std::get_if<engine::ActionMute>(&action)) channel_rows(grid, in, mute->channel);
}

}  // namespace

void device_row(Grid& grid, const FormInputs& in, const std::string& device) {
    const auto project = in.store->project();
    Options options;
    std::optional<std::string> shown;
    // The nested reads hold both device lists at once, since the options and the shown text are
    // worked out from the two together. The results go into locals because the row is built after
    // the reads have ended.
    project.field(&engine::project::Project::control_devices, engine::state::project_control_devices_step)
        .with([&](const std::vector<engine::ControlDevice>& controls) {
            project.field(&engine::project::Project::mididevices, engine::state::project_mididevices_step)
                .with([&](const std::vector<engine::MidiDevice>& midis) {
                    options = device_options(controls, midis);
                    shown = device_shown_text(controls, midis, device);
                });
        });
    grid.row("Device", controls::fill_dropdown(std::move(options), device, device_change(in), std::move(shown)));
}

void command_section(Grid& grid, const FormInputs& in, const ControlCommand& command) {
    std::visit(
        Overloaded{
            [](const std::monostate&) {},
            [](const engine::BehringerCommand&) {},
            [&](const engine::GrandMaCommand& c) {
                const bool timed = std::holds_alternative<engine::GrandMaCustomDuration>(c);
                grid.row("Command Type",
                         controls::fill_dropdown(grandma_type_options(), timed ? "Custom Duration" : "Custom",
                                                 new_command(in, [](std::string_view type, const ControlCommand&) {
                                                     // The current command is ignored here, so a change
                                                     // of type starts a fresh command and the typed texts
                                                     // are not carried over. The OSC types differ:
                                                     // osc_command_of_type is given the current command.
                                                     return grandma_command_of_type(type);
                                                 })));
            },
            [&](const engine::SqCommand& c) {
                // Indexed by the position of the held alternative, so the order must follow the
                // alternatives of engine::SqCommand: index 1 selects "Scene". An alternative added
                // there needs a name here, or the lookup reads past the end.
                static constexpr const char* names[] = {"Midi", "Scene", "Fader"};
                grid.row("Command Type",
                         controls::fill_dropdown(allen_heath_type_options(), names[c.index()],
                                                 new_command(in, [](std::string_view type, const ControlCommand&) {
                                                     return allen_heath_command_of_type(type);
                                                 })));
            },
            [&](const engine::ControlAction& action) { osc_section(grid, in, action); },
            [&](const engine::MidiCommand& message) {
                grid.row("Message",
                         controls::fill_dropdown(midi_kind_options(), engine::midi_command_kind_name(message).first,
                                                 new_command(in, [](std::string_view kind, const ControlCommand&) {
                                                     return midi_command_of_kind(kind);
                                                 })));
            },
        },
        command);
}

}  // namespace tolvane::ui::components::track_control
