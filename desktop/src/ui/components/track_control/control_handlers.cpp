/*
 * Builds the callbacks that turn a choice or an edit in the form into a write of the track's
 * command. Each factory copies the writer and the row values it needs into the returned lambda,
 * which outlives the render; handlers that depend on the current command look it up when the event
 * fires. Most replace the command whole, while the device change and the OSC channel edit the
 * track's fields in place. The preset handlers set their signals first and store the text after.
 */
#include "ui/components/track_control/control_handlers.hpp"

#include "ui/components/ui_names.hpp"

#include <utility>
#include <variant>

namespace tolvane::ui::components::track_control {
namespace {

ControlCommand osc_custom(std::string text) {
    return ControlCommand{engine::ControlAction{engine::ActionCustom{std::move(text)}}};
}

bool is_osc_custom(const ControlCommand& command) {
    const auto* action = std::get_if<engine::ControlAction>(&command);
    return action && std::holds_alternative<engine::ActionCustom>(*action);
}

}  // namespace

DropdownSelectHandler device_change(const FormInputs& in) {
    return [store = in.store, write = in.write](const controls::DropdownOption& chosen) {
        // The devices as they are now, read and released before the track is
        // written.
        const auto& project = store->project().peek();
        ControlCommand fresh = device_default_command(project.control_devices, project.mididevices, chosen.value);
        // Device and command change within one update, so no notification goes out with the new
        // device beside the old command.
        write.update([&](engine::ControlTrack& control) {
            control.device = chosen.value;
            control.command = command_after_device_change(std::move(control.command), std::move(fresh));
        });
    };
}

DropdownSelectHandler new_command(
    const FormInputs& in, std::function<std::optional<ControlCommand>(std::string_view, const ControlCommand&)> start) {
    return [write = in.write, start = std::move(start)](const controls::DropdownOption& chosen) {
        // The command is looked up when the choice is made, not when the row was rendered, so
        // `start` works on the latest edits. A track that is gone gives null and ends it here.
        const engine::ControlTrack* now = write.peek();
        if (!now) return;
        if (auto command = start(chosen.value, now->command)) write.replace(std::move(*command));
    };
}

DropdownSelectHandler channel_kind_change(const FormInputs& in, std::uint16_t shown_number) {
    return [write = in.write, raw = in.signals.raw_osc_number, shown_number](const controls::DropdownOption& chosen) {
        const auto kind = engine::playback::control::console_channel_kind_from_text(chosen.value);
        if (!kind) return;
        // The stored channel gives no sign that the operator wants to see the raw number, so that
        // choice lives in the signal; picking another kind turns it off again.
        raw.write(*kind == ConsoleChannelKind::Raw);
        // The raw number is the channel itself, which stays.
        if (*kind == ConsoleChannelKind::Raw) return;
        // The number stays and the kind changes: with 5 shown, the track gets the channel that is
        // number 5 of the chosen kind.
        set_osc_channel(write, engine::playback::control::channel_number(*kind, shown_number));
    };
}

DropdownSelectHandler preset_command_choice(const FormInputs& in) {
    return [write = in.write, signals = in.signals, preset = in.preset](const controls::DropdownOption& chosen) {
        const auto group = read_position(chosen.value);
        if (preset && group && *group < preset->size() && !(*preset)[*group].entries.empty()) {
            signals.custom_command.write(false);
            signals.preset_choice.write(PresetPick{*group, 0});
            // A value typed for another message is not carried over.
            write.replace(osc_custom(replace_braces((*preset)[*group].entries.front().address, "")));
            return;
        }
        // Reached by "Custom" and by any position the check above refuses, an empty group
        // included. Only "Custom" can go on to change the stored command; the others just reset
        // the two signals.
        signals.custom_command.write(true);
        signals.preset_choice.write(std::nullopt);
        // An OSC custom command keeps its text, now free to edit.
        const engine::ControlTrack* now = write.peek();
        if (chosen.value == "Custom" && now && !is_osc_custom(now->command)) write.replace(osc_custom(""));
    };
}

DropdownSelectHandler preset_message_choice(const FormInputs& in) {
    if (!in.preset || !in.shown) return {};
    const std::size_t group = in.shown->pick.group;
    return [write = in.write, choice = in.signals.preset_choice, preset = in.preset, group,
            value = in.shown->value](const controls::DropdownOption& chosen) {
        const auto message = read_position(chosen.value);
        // The group was captured together with the preset it indexes, which the shared pointer
        // keeps loaded, so only the message position that comes from the event is checked.
        const auto& entries = (*preset)[group].entries;
        if (!message || *message >= entries.size()) return;
        choice.write(PresetPick{group, *message});
        write.replace(osc_custom(replace_braces(entries[*message].address, value)));
    };
}

reactive::Callback<std::string> preset_value_input(const FormInputs& in) {
    if (!in.preset || !in.shown) return {};
    const PresetPick pick = in.shown->pick;
    return [write = in.write, choice = in.signals.preset_choice, pick,
            templ = (*in.preset)[pick.group].entries[pick.message].address](const std::string& text) {
        // Each edit records the row's message as the pick, even if the operator never chose it
        // from the list, before the new text is stored.
        choice.write(pick);
        write.replace(osc_custom(replace_braces(templ, text)));
    };
}

void set_osc_channel(const ControlWriter& write, std::uint16_t channel) {
    // Works on the track's current command, so the fader's level or the mute's state is kept even
    // if it changed after the render.
    write.update([channel](engine::ControlTrack& control) {
        auto* action = std::get_if<engine::ControlAction>(&control.command);
        if (!action) return;
        if (auto* fader = std::get_if<engine::ActionFader>(action)) fader->channel = channel;
        if (auto* mute = std::get_if<engine::ActionMute>(action)) mute->channel = channel;
    });
}

reactive::Callback<std::string> text_edit(const FormInputs& in, std::function<ControlCommand(std::string)> make) {
    return [write = in.write, make = std::move(make)](std::string text) { write.replace(make(std::move(text))); };
}

reactive::Callback<double> number_edit(const FormInputs& in, std::uint16_t low, std::uint16_t high,
                                       std::function<ControlCommand(std::uint16_t)> make) {
    return [write = in.write, low, high, make = std::move(make)](double x) {
        // Clamped before `make` sees it: with 1..9999 a typed 12000 is stored as 9999.
        write.replace(make(clamp_number(x, low, high)));
    };
}

reactive::Callback<double> channel_number_edit(const FormInputs& in, ConsoleChannelKind kind) {
    return [write = in.write, kind](double n) { set_osc_channel(write, channel_of_number(kind, n)); };
}

DropdownSelectHandler route_change(const FormInputs& in, engine::SqFaderCmd shown) {
    return [write = in.write, shown = std::move(shown)](const controls::DropdownOption& chosen) {
        if (auto fader = fader_on_route(shown, chosen.value))
            write.replace(ControlCommand{engine::SqCommand{std::move(*fader)}});
    };
}

}  // namespace tolvane::ui::components::track_control
