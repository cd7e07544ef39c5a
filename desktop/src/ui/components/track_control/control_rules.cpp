/*
 * Translates between the commands a control track stores and the texts, numbers and option lists
 * its editor rows work with. In one direction a chosen device, type, kind or route text becomes a
 * fresh or adjusted command; in the other a stored action or channel becomes the label, number and
 * options to show. The two directions meet in shared strings: the values offered in the lists have
 * to be spelled as the lookup functions compare them. The functions share no state and can be
 * called in any order.
 */
#include "ui/components/track_control/control_rules.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include <fmt/format.h>

#include "core/overloaded.hpp"

namespace tolvane::ui::components::track_control {
namespace {

namespace control = engine::playback::control;
using core::Overloaded;
using engine::ControlAction;

Options options_of(const control::OptionList& list) {
    Options out;
    out.reserve(list.size());
    for (const auto& [value, label] : list) out.push_back({value, label});
    return out;
}

// For lists whose stored value is also the text on screen. The views are copied into owned
// strings, so the options do not depend on the lifetime of the argument.
Options same_value_and_label(std::initializer_list<std::string_view> texts) {
    Options out;
    for (const std::string_view t : texts) out.push_back({std::string(t), std::string(t)});
    return out;
}

// One template serves control and MIDI devices alike; it needs nothing but an `id` that compares
// with a string view. An empty list gives false.
template <class Device>
bool has_id(const std::vector<Device>& devices, std::string_view id) {
    return std::any_of(devices.begin(), devices.end(), [&](const Device& d) { return d.id == id; });
}

}  // namespace

std::uint16_t clamp_number(double x, std::uint16_t low, std::uint16_t high) noexcept {
    // NaN fails both comparisons, so without the explicit test it would reach the cast below,
    // where converting it to an integer is undefined behaviour.
    if (std::isnan(x) || x < low) x = low;
    // Both limits have to be applied before the cast, because a double outside the target type's
    // range must not be converted. With limits 1 and 60, 0.5 gives 1, 59.9 gives 59 and 75 gives
    // 60.
    if (x > high) x = high;
    return static_cast<std::uint16_t>(x);
}

std::uint8_t route_channel_count(engine::MixerRoute route) noexcept {
    using engine::MixerRoute;
    switch (route) {
        case MixerRoute::InputToLr:
        case MixerRoute::InputToAux: return 48;
        case MixerRoute::GroupToLr:
        case MixerRoute::AuxMaster: return 12;
        case MixerRoute::FxReturnToLr:
        case MixerRoute::Dca: return 8;
        case MixerRoute::Lr: return 1;
        case MixerRoute::FxSendMaster: return 4;
        case MixerRoute::MatrixMaster: return 3;
    }
    // Reached by a value that none of the cases names. Returning 1 and not 0 keeps the std::min in
    // fader_on_route from producing channel 0.
    return 1;
}

std::uint16_t channel_kind_count(ConsoleChannelKind kind) noexcept {
    switch (kind) {
        case ConsoleChannelKind::Input: return 60;
        case ConsoleChannelKind::Bus: return 24;
        case ConsoleChannelKind::ControlGroup: return 10;
        case ConsoleChannelKind::Master: return 1;
        // Leaves the switch for the shared return below, so plain numbers and a value outside the
        // cases get the same count of 127.
        case ConsoleChannelKind::Raw: break;
    }
    return 127;
}

// A raw number is stored as it is after clamping, while the other kinds go through channel_number
// to find their place in the stored numbering. A bus number of 30 is first cut to 24, and it is 24
// that channel_number receives; a raw 200 is stored as 127.
std::uint16_t channel_of_number(ConsoleChannelKind kind, double n) noexcept {
    const std::uint16_t number = clamp_number(n, 1, channel_kind_count(kind));
    return kind == ConsoleChannelKind::Raw ? number : control::channel_number(kind, number);
}

// The console test comes first, so `raw_osc_number` has no effect unless `digico` is set. Both raw
// results carry the channel unchanged; they differ in `kind_row`, which stays true on a DiGiCo
// console so that the kind can still be shown next to a raw number.
ShownChannel shown_channel(std::uint16_t channel, bool digico, bool raw_osc_number) noexcept {
    if (!digico) return {ConsoleChannelKind::Raw, channel, false};
    if (raw_osc_number) return {ConsoleChannelKind::Raw, channel, true};
    const control::ChannelInKind in_kind = control::channel_in_kind(channel);
    return {in_kind.kind, in_kind.number, true};
}

// These texts are also keys: osc_command_choice compares them with its option values, and
// osc_command_of_type accepts the same spellings, so a change here has to be made in both. The
// views point at string literals and stay valid after the action is gone.
std::string_view control_action_label(const ControlAction& action) noexcept {
    return std::visit(Overloaded{
                          [](const engine::ActionCustom&) { return std::string_view("Custom"); },
                          [](const engine::ActionSnapshot&) { return std::string_view("Snapshot"); },
                          [](const engine::ActionNextSnapshot&) { return std::string_view("Next Snapshot"); },
                          [](const engine::ActionPreviousSnapshot&) { return std::string_view("Previous Snapshot"); },
                          [](const engine::ActionFader&) { return std::string_view("Fader"); },
                          [](const engine::ActionMute&) { return std::string_view("Mute"); },
                      },
                      action);
}

// Control devices are searched before MIDI devices, so an id found in both lists gets the control
// device's command. DeviceNone gives the same default-constructed command as an unknown id.
ControlCommand device_default_command(const std::vector<engine::ControlDevice>& controls,
                                      const std::vector<engine::MidiDevice>& midis, std::string_view id) {
    for (const engine::ControlDevice& d : controls) {
        if (d.id != id) continue;
        return std::visit(
            Overloaded{
                [](const engine::DeviceNone&) { return ControlCommand{}; },
                [](const engine::DeviceGrandMA2&) { return ControlCommand{engine::GrandMaCommand{}}; },
                [](const engine::DeviceGrandMA3&) { return ControlCommand{engine::GrandMaCommand{}}; },
                [](const engine::DeviceBehringerWing&) { return ControlCommand{engine::BehringerCommand{}}; },
                [](const engine::DeviceAllenHeathSQ&) { return ControlCommand{engine::SqCommand{}}; },
                [](const engine::DeviceOSC&) { return ControlCommand{ControlAction{}}; },
            },
            d.kind);
    }
    if (has_id(midis, id)) return ControlCommand{engine::MidiCommand{engine::MidiCustom{}}};
    return ControlCommand{};
}

// Keeps the user's work across a change between related devices: an OSC fader stays as it was when
// the new device's default is an OSC command too, but gives way to the default of a MIDI device.
// Only the operand that is chosen gets moved from.
ControlCommand command_after_device_change(ControlCommand current, ControlCommand fresh) {
    return engine::control_family(current) == engine::control_family(fresh) ? std::move(current) : std::move(fresh);
}

std::optional<ControlCommand> grandma_command_of_type(std::string_view type) {
    if (type == "Custom") return ControlCommand{engine::GrandMaCommand{engine::GrandMaCustom{}}};
    if (type == "Custom Duration") return ControlCommand{engine::GrandMaCommand{engine::GrandMaCustomDuration{}}};
    return std::nullopt;
}

std::optional<ControlCommand> allen_heath_command_of_type(std::string_view type) {
    if (type == "Midi") return ControlCommand{engine::SqCommand{engine::SqMidi{}}};
    if (type == "Scene") return ControlCommand{engine::SqCommand{engine::SqScene{1}}};
    if (type == "Fader")
        return ControlCommand{engine::SqCommand{engine::SqFaderCmd{engine::MixerRoute::InputToLr, 1, 1, "0"}}};
    return std::nullopt;
}

std::optional<ControlCommand> osc_command_of_type(std::string_view type, const ControlCommand& current) {
    // Only a fader or a mute hands its channel on; every other start is
    // channel 1.
    std::uint16_t channel = 1;
    // A command of another family yields null here, which leaves the channel at 1. A fader on 12
    // changed to "Mute" becomes a mute on 12; going through "Snapshot" first loses the number,
    // since a snapshot has no channel to hand on.
    if (const auto* action = std::get_if<ControlAction>(&current)) {
        if (const auto* f = std::get_if<engine::ActionFader>(action)) channel = f->channel;
        if (const auto* m = std::get_if<engine::ActionMute>(action)) channel = m->channel;
    }
    const auto osc = [](ControlAction a) { return ControlCommand{std::move(a)}; };
    if (type == "Custom") return osc(engine::ActionCustom{});
    if (type == "Snapshot") return osc(engine::ActionSnapshot{1});
    if (type == "Next Snapshot") return osc(engine::ActionNextSnapshot{});
    if (type == "Previous Snapshot") return osc(engine::ActionPreviousSnapshot{});
    if (type == "Fader") return osc(engine::ActionFader{channel, "0"});
    if (type == "Mute") return osc(engine::ActionMute{channel, true});
    return std::nullopt;
}

std::optional<ControlCommand> midi_command_of_kind(std::string_view kind) {
    // The kind is tested before parsing because the parser's result is wrapped without a further
    // check. These five names are the values of midi_kind_options, so a new kind has to be added
    // in both places.
    if (kind != "Custom" && kind != "NoteOn" && kind != "NoteOff" && kind != "ProgramChange" && kind != "ControlChange")
        return std::nullopt;
    return ControlCommand{engine::parse_midi_command(kind, "")};
}

std::optional<engine::SqFaderCmd> fader_on_route(engine::SqFaderCmd shown, std::string_view route_text) {
    const auto route = control::mixer_route_from_text(route_text);
    if (!route) return std::nullopt;
    shown.target = *route;
    // The limit is that of the new route, not the old one: channel 30 moved from InputToLr (48) to
    // GroupToLr (12) becomes 12, and moving back leaves it at 12. std::min deduces one type for
    // both arguments, so route_channel_count has to return the type of `channel`.
    shown.channel = shown.channel == 0 ? 1 : std::min(shown.channel, route_channel_count(*route));
    return shown;
}

Options device_options(const std::vector<engine::ControlDevice>& controls,
                       const std::vector<engine::MidiDevice>& midis) {
    Options out;
    out.reserve(controls.size() + midis.size());
    for (const auto& d : controls) out.push_back({d.id, d.name});
    for (const auto& d : midis) out.push_back({d.id, fmt::format("{} (MIDI)", d.name)});
    return out;
}

std::optional<std::string> device_shown_text(const std::vector<engine::ControlDevice>& controls,
                                             const std::vector<engine::MidiDevice>& midis, std::string_view id) {
    if (has_id(controls, id) || has_id(midis, id)) return std::nullopt;
    return "Select device";
}

CommandChoice osc_command_choice(const ControlAction& action, engine::ConsoleModel console,
                                 const engine::OscPreset* preset, std::optional<std::size_t> shown_group) {
    const std::string label(control_action_label(action));
    CommandChoice choice;
    choice.options.push_back({"Custom", "Custom"});
    if (preset) {
        // The value is the group's position as decimal text, so groups with equal names remain
        // distinct choices. A preset takes precedence over the console model, whose types are then
        // not offered.
        for (std::size_t g = 0; g < preset->size(); ++g)
            choice.options.push_back({std::to_string(g), (*preset)[g].name});
    } else if (console == engine::ConsoleModel::DigicoS) {
        choice.options =
            same_value_and_label({"Custom", "Snapshot", "Next Snapshot", "Previous Snapshot", "Fader", "Mute"});
    }
    // A preset's list offers no command type besides "Custom": its other values
    // are group positions.
    const bool listed = preset ? label == "Custom"
                               : std::any_of(choice.options.begin(), choice.options.end(),
                                             [&](const auto& o) { return o.value == label; });
    // Keeps the stored type selectable even if the device does not offer it. With a preset of two
    // groups and a mute command, the values are "Custom", "0", "1" and "Mute", with "Mute"
    // selected.
    if (!listed) choice.options.push_back({label, fmt::format("{} (not in device preset)", label)});
    // A group position is among the options only when a preset was given, so `shown_group` has to
    // come from that same preset.
    choice.selected = shown_group ? std::to_string(*shown_group) : label;
    return choice;
}

// The first text of each pair is what midi_command_of_kind accepts, the second is what the user
// reads; the labels can be reworded without touching stored commands.
Options midi_kind_options() {
    return {{"Custom", "Custom (hex)"},
            {"NoteOn", "Note On"},
            {"NoteOff", "Note Off"},
            {"ProgramChange", "Program Change"},
            {"ControlChange", "Control Change"}};
}

// These strings come back to grandma_command_of_type, which returns nothing for a spelling it does
// not know.
Options grandma_type_options() { return same_value_and_label({"Custom", "Custom Duration"}); }

// Has to match the strings tested in allen_heath_command_of_type.
Options allen_heath_type_options() { return same_value_and_label({"Midi", "Scene", "Fader"}); }

Options route_options() { return options_of(control::mixer_route_options()); }

Options channel_kind_options() { return options_of(control::console_channel_kind_options()); }

}  // namespace tolvane::ui::components::track_control
