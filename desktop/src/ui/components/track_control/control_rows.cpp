// The rows under the command choice: the values of the stored command, the
// channel rows of an OSC fader or mute, and the rows of a command shown as a
// preset message. Every row shows the stored values as they are and carries a
// handler that stores the whole command again.
#include <string>
#include <utility>
#include <variant>

#include "components/button/button.hpp"
#include "components/stepper/stepper.hpp"
#include "components/text_input/text_input.hpp"
#include "components/time_input/time_input.hpp"
#include "core/overloaded.hpp"
#include "engine/text.hpp"
#include "reactive/component.hpp"
#include "ui/components/track_control/control_form.hpp"
#include "ui/components/track_control/control_handlers.hpp"
#include "ui/components/ui_names.hpp"

namespace tolvane::ui::components::track_control {
namespace {

namespace control = engine::playback::control;
using core::Overloaded;

constexpr const char* level_placeholder = "-inf \u2026 +10";
constexpr const char* hex_placeholder = "90 3C 7F";
constexpr const char* hex_warning = "Not hex bytes: nothing will be sent";

reactive::VNode text_field(std::string value, reactive::Callback<std::string> on_input, std::string placeholder = {}) {
    controls::TextInputProps props;
    props.value = std::move(value);
    props.on_input = std::move(on_input);
    props.class_name = "fill";
    props.placeholder = std::move(placeholder);
    return reactive::component(controls::text_input, std::move(props));
}

// Sets no range of its own, so a field's limits are applied in its handler: number_edit and
// midi_number clamp what the stepper reports before it is stored.
reactive::VNode stepper(double value, reactive::Callback<double> on_change) {
    controls::StepperProps props;
    props.value = value;
    props.step = 1;
    props.decimals = 0;
    props.on_change = std::move(on_change);
    return reactive::component(controls::default_stepper, std::move(props));
}

// These four wrap a family's command in the outer variant, so that the lambdas below return the
// ControlCommand that text_edit and number_edit expect.
ControlCommand grandma(engine::GrandMaCommand c) { return ControlCommand{std::move(c)}; }
ControlCommand osc(engine::ControlAction a) { return ControlCommand{std::move(a)}; }
ControlCommand sq(engine::SqCommand c) { return ControlCommand{std::move(c)}; }
ControlCommand midi(engine::MidiCommand m) { return ControlCommand{std::move(m)}; }

void grandma_rows(Grid& grid, const FormInputs& in, const engine::GrandMaCommand& command) {
    if (const auto* c = std::get_if<engine::GrandMaCustom>(&command)) {
        grid.row("Command", text_field(c->text, text_edit(in, [](std::string t) {
                                           return grandma(engine::GrandMaCustom{std::move(t)});
                                       })));
        return;
    }
    // std::get throws for a wrong alternative, so this relies on the command with a duration being
    // the only other one. `c` is a reference, but the captures below copy the command, so the
    // handlers do not depend on the track's own command staying in place.
    const auto& c = std::get<engine::GrandMaCustomDuration>(command);
    // Each of the three rows replaces the whole command with one value new and the other two as
    // shown; an edit of the duration, for instance, stores both texts again.
    grid.row("Command 1",
             text_field(c.text, text_edit(in, [c](std::string t) {
                            return grandma(engine::GrandMaCustomDuration{std::move(t), c.text2, c.duration});
                        })));
    controls::TimeInputProps duration;
    duration.value = c.duration;
    duration.on_change = [write = in.write, c](core::Duration d) {
        write.replace(grandma(engine::GrandMaCustomDuration{c.text, c.text2, d}));
    };
    grid.row("Duration", reactive::component(controls::time_input, std::move(duration)));
    grid.row("Command 2",
             text_field(c.text2, text_edit(in, [c](std::string t) {
                            return grandma(engine::GrandMaCustomDuration{c.text, std::move(t), c.duration});
                        })));
}

// Holds only the values that are neither command type nor channel, as command_section draws those.
// The next and previous snapshot commands have no value and so no row.
void osc_rows(Grid& grid, const FormInputs& in, const engine::ControlAction& action) {
    std::visit(Overloaded{
                   [&](const engine::ActionCustom& a) {
                       // A command shown as a preset message has the preset rows instead.
                       if (in.shown) return;
                       grid.row("OSC", text_field(a.text, text_edit(in, [](std::string t) {
                                                      return osc(engine::ActionCustom{std::move(t)});
                                                  })));
                   },
                   [&](const engine::ActionSnapshot& a) {
                       // A typed 0 is stored as 1 and anything above 9999 as 9999.
                       grid.row("Snapshot", stepper(a.number, number_edit(in, 1, 9999, [](std::uint16_t n) {
                                                        return osc(engine::ActionSnapshot{n});
                                                    })));
                   },
                   [](const engine::ActionNextSnapshot&) {},
                   [](const engine::ActionPreviousSnapshot&) {},
                   [&](const engine::ActionFader& a) {
                       // Only the level is edited; the channel the row was rendered with is
                       // carried along, because the stored command is replaced as a whole. The
                       // level is stored as typed, without being read as a number.
                       grid.row("Level (dB)",
                                text_field(a.level,
                                           text_edit(in,
                                                     [channel = a.channel](std::string t) {
                                                         return osc(engine::ActionFader{channel, std::move(t)});
                                                     }),
                                           level_placeholder));
                   },
                   [&](const engine::ActionMute& a) {
                       controls::ButtonProps button;
                       button.label = a.on ? "On" : "Off";
                       button.toggled = a.on;
                       // The click stores the opposite of the state the button showed: a mute of
                       // channel 5 shown as on becomes ActionMute{5, false}.
                       button.onclick = [write = in.write, a](reactive::Event&) {
                           write.replace(osc(engine::ActionMute{a.channel, !a.on}));
                       };
                       grid.row("Mute", reactive::component(controls::default_button, std::move(button)));
                   },
               },
               action);
}

// g++ 12 reports the move of an edited fader command into its command variant as reading
// `aux` uninitialised (every member has an initialiser): a false positive of its variant
// inlining, silenced for these rows only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The target route decides the rows under "Fader": Lr has just the level, InputToAux has channel,
// aux and level, and the other routes have channel and level. The handlers edit a copy of the
// whole fader, so a value whose row is hidden, such as the aux on another route, is stored again
// unchanged.
void console_fader_rows(Grid& grid, const FormInputs& in, const engine::SqFaderCmd& f) {
    grid.row("Fader", controls::fill_dropdown(route_options(), std::string(control::mixer_route_identifier(f.target)),
                                              route_change(in, f)));
    if (f.target != engine::MixerRoute::Lr) {
        // The upper bound follows the route instead of being fixed. The result is narrowed to a
        // byte below, so a route may have at most 255 channels.
        grid.row("Channel", stepper(f.channel, number_edit(in, 1, route_channel_count(f.target), [f](std::uint16_t n) {
                                        auto edited = f;
                                        edited.channel = static_cast<std::uint8_t>(n);
                                        return sq(std::move(edited));
                                    })));
    }
    if (f.target == engine::MixerRoute::InputToAux) {
        grid.row("Aux", stepper(f.aux, number_edit(in, 1, 12, [f](std::uint16_t n) {
                                    auto edited = f;
                                    edited.aux = static_cast<std::uint8_t>(n);
                                    return sq(std::move(edited));
                                })));
    }
    grid.row("Level (dB)", text_field(f.level,
                                      text_edit(in,
                                                [f](std::string t) {
                                                    auto edited = f;
                                                    edited.level = std::move(t);
                                                    return sq(std::move(edited));
                                                }),
                                      level_placeholder));
}

void allen_heath_rows(Grid& grid, const FormInputs& in, const engine::SqCommand& command) {
    std::visit(Overloaded{
                   [&](const engine::SqMidi& c) {
                       grid.row("MIDI (hex)", text_field(c.text, text_edit(in, [](std::string t) {
                                                             return sq(engine::SqMidi{std::move(t)});
                                                         })));
                   },
                   [&](const engine::SqScene& c) {
                       // Scene numbers go up to 300, past what a byte holds, so unlike the fader's
                       // channel this one stays 16 bits wide.
                       grid.row("Scene", stepper(c.number, number_edit(in, 1, 300, [](std::uint16_t n) {
                                                     return sq(engine::SqScene{n});
                                                 })));
                   },
                   [&](const engine::SqFaderCmd& c) { console_fader_rows(grid, in, c); },
               },
               command);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// One MIDI field: `set` puts the byte into a copy of the shown message.
template <class M, class Set>
void midi_field(Grid& grid, const FormInputs& in, std::string label, const M& shown, std::uint8_t value,
                std::uint8_t low, std::uint8_t high, Set set) {
    // `M` is the concrete message type, so `set` can reach its own field and the other bytes come
    // from the shown copy: raising the velocity of a note-on with channel 1, note 60 and velocity
    // 90 to 100 stores channel 1, note 60, velocity 100.
    midi_number(grid, {std::move(label), value, low, high, [write = in.write, shown, set](std::uint8_t b) {
                           M edited = shown;
                           set(edited, b);
                           write.replace(midi(std::move(edited)));
                       }});
}

// A custom text that holds something other than hex bytes sends nothing; blank
// text is no warning.
bool hex_unsendable(const std::string& text) {
    if (engine::trim_unicode_space(text).empty()) return false;
    // Asks the engine's own conversion instead of checking digits here, so the warning follows
    // what that function accepts: "90 3C 7F" gives bytes, "9G" gives none.
    return !engine::midi_command_bytes(engine::MidiCustom{text});
}

void midi_rows(Grid& grid, const FormInputs& in, const engine::MidiCommand& message) {
    // A generic lambda, since the message types with a channel are separate types that share the
    // field's name. The channel is stored as 1..16, just as shown, not as the 0..15 that MIDI
    // carries in the status byte.
    const auto channel = [&](const auto& m) {
        midi_field(grid, in, "Channel", m, m.channel, 1, 16, [](auto& e, std::uint8_t b) { e.channel = b; });
    };
    std::visit(
        Overloaded{
            [&](const engine::MidiNoteOn& m) {
                channel(m);
                // Note, velocity, program, controller and value are MIDI data bytes, which hold 7
                // bits, hence 0..127 here and below.
                midi_field(grid, in, "Note", m, m.note, 0, 127, [](auto& e, std::uint8_t b) { e.note = b; });
                midi_field(grid, in, "Velocity", m, m.velocity, 0, 127,
                           [](auto& e, std::uint8_t b) { e.velocity = b; });
            },
            [&](const engine::MidiNoteOff& m) {
                channel(m);
                midi_field(grid, in, "Note", m, m.note, 0, 127, [](auto& e, std::uint8_t b) { e.note = b; });
            },
            [&](const engine::MidiProgramChange& m) {
                channel(m);
                midi_field(grid, in, "Program", m, m.program, 0, 127, [](auto& e, std::uint8_t b) { e.program = b; });
            },
            [&](const engine::MidiControlChange& m) {
                channel(m);
                midi_field(grid, in, "Controller", m, m.controller, 0, 127,
                           [](auto& e, std::uint8_t b) { e.controller = b; });
                midi_field(grid, in, "Value", m, m.value, 0, 127, [](auto& e, std::uint8_t b) { e.value = b; });
            },
            [&](const engine::MidiCustom& m) {
                grid.row("MIDI (hex)",
                         text_field(m.text,
                                    text_edit(in, [](std::string t) { return midi(engine::MidiCustom{std::move(t)}); }),
                                    hex_placeholder));
                // Judged on the stored text: an edit that is not hex is still stored, and the
                // warning appears under the field with the render that shows it.
                if (hex_unsendable(m.text)) grid.unlabelled("label warning grid-track-span-3", hex_warning);
            },
        },
        message);
}

}  // namespace

void midi_number(Grid& grid, MidiNumberProps props) {
    // The clamp comes before the cast: 200 with 0..127 reaches `on_change` as 127, and since both
    // bounds are bytes the result fits one.
    grid.row(std::move(props.label),
             stepper(props.value, [on_change = std::move(props.on_change), low = props.min, high = props.max](
                                      double x) { on_change(static_cast<std::uint8_t>(clamp_number(x, low, high))); }));
}

void channel_rows(Grid& grid, const FormInputs& in, std::uint16_t channel) {
    // Splits the stored channel into a kind and a number within that kind. The signal takes part
    // because the channel alone cannot tell that the raw number was asked for.
    const ShownChannel shown = shown_channel(channel, in.digico, in.signals.raw_osc_number.read());
    if (shown.kind_row) {
        grid.row("Channel", controls::fill_dropdown(channel_kind_options(),
                                                    std::string(control::console_channel_kind_identifier(shown.kind)),
                                                    channel_kind_change(in, shown.number)));
    }
    // Master takes no number, so the number row is left out.
    if (shown.kind == ConsoleChannelKind::Master) return;
    // The handler gets the kind shown here, so the typed number is turned back into a channel of
    // that same kind.
    grid.row(shown.kind == ConsoleChannelKind::Raw ? "OSC number" : "Number",
             stepper(shown.number, channel_number_edit(in, shown.kind)));
}

void preset_rows(Grid& grid, const FormInputs& in) {
    // The rows need both, and the indexing below relies on the pick lying within this preset.
    if (!in.preset || !in.shown) return;
    const engine::OscPresetGroup& group = (*in.preset)[in.shown->pick.group];
    Options messages;
    messages.reserve(group.entries.size());
    // The option values are positions in the group, which preset_message_choice reads back as an
    // index, so two messages with the same label stay distinct.
    for (std::size_t m = 0; m < group.entries.size(); ++m)
        messages.push_back({std::to_string(m), group.entries[m].label});
    grid.row(group.name, controls::fill_dropdown(std::move(messages), std::to_string(in.shown->pick.message),
                                                 preset_message_choice(in)));
    // A template without "{}" has nowhere to put a value: "/go" gets only the message row,
    // "/cue/{}" also gets "Value".
    if (group.entries[in.shown->pick.message].address.find("{}") == std::string::npos) return;
    grid.row("Value", text_field(in.shown->value, preset_value_input(in)));
}

// Dispatches on the command's family, as command_section does for the choice above these rows.
// std::visit needs a handler for each alternative, so a new family does not compile here until it
// is given its rows.
void value_rows(Grid& grid, const FormInputs& in, const ControlCommand& command) {
    std::visit(Overloaded{
                   [](const std::monostate&) {},
                   [&](const engine::GrandMaCommand& c) { grandma_rows(grid, in, c); },
                   [&](const engine::BehringerCommand& c) {
                       // This family gets no "Command Type" row from command_section, so the text
                       // is all there is to edit.
                       grid.row("OSC", text_field(c.text, text_edit(in, [](std::string t) {
                                                      return ControlCommand{engine::BehringerCommand{std::move(t)}};
                                                  })));
                   },
                   [&](const engine::SqCommand& c) { allen_heath_rows(grid, in, c); },
                   [&](const engine::ControlAction& a) { osc_rows(grid, in, a); },
                   [&](const engine::MidiCommand& m) { midi_rows(grid, in, m); },
               },
               command);
}

}  // namespace tolvane::ui::components::track_control
