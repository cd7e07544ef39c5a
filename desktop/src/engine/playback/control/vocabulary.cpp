/*
 * Translates the control vocabulary between enum values, stored identifiers, display labels,
 * console channel numbers and a structural text form of commands. Option lists and text lookups
 * walk the same tables, so what is offered can also be read back. Channel conversions share one
 * range table in both directions. The structural_text overloads build on each other, with the one
 * for ControlCommand wrapping the others in a family name.
 */
#include "engine/playback/control/vocabulary.hpp"

#include <algorithm>
#include <array>

#include <fmt/core.h>

#include "core/debug_quote.hpp"
#include "core/overloaded.hpp"

namespace tolvane::engine::playback::control {
namespace {

using core::Overloaded;

// Sets the order of the route options and the set of routes that text lookup can find. A route
// left out here would be neither offered nor recognised.
constexpr std::array all_routes{MixerRoute::InputToLr,   MixerRoute::InputToAux,   MixerRoute::GroupToLr,
                                MixerRoute::FxReturnToLr, MixerRoute::Lr,          MixerRoute::AuxMaster,
                                MixerRoute::FxSendMaster, MixerRoute::MatrixMaster, MixerRoute::Dca};
// Raw has to stay last: channel_in_kind stops its search on reaching it, so a kind placed after it
// would never be matched.
constexpr std::array all_kinds{ConsoleChannelKind::Input, ConsoleChannelKind::Bus, ConsoleChannelKind::ControlGroup,
                               ConsoleChannelKind::Master, ConsoleChannelKind::Raw};

// Maps a kind's own numbering onto the flat channel numbers. Bus numbers 1 to 24 with offset 69
// become channels 70 to 93.
struct KindRange {
    std::uint16_t first_number, last_number, offset;  // channel = offset + number
};
// The four named ranges must not overlap, or a channel would belong to two kinds. They cover 1 to
// 60, 70 to 93, 110 to 119 and 120; everything between and beyond, such as 65, counts as Raw.
constexpr KindRange range_of(ConsoleChannelKind kind) noexcept {
    switch (kind) {
        case ConsoleChannelKind::Input: return {1, 60, 0};
        case ConsoleChannelKind::Bus: return {1, 24, 69};
        case ConsoleChannelKind::ControlGroup: return {1, 10, 109};
        case ConsoleChannelKind::Master: return {1, 1, 119};
        case ConsoleChannelKind::Raw: break;
    }
    // Raw spans all 16-bit values with no offset, so number and channel are the same.
    return {0, 0xFFFF, 0};
}

std::string quoted(std::string_view text) { return core::debug_quoted(text); }

}  // namespace

std::string_view console_model_identifier(ConsoleModel model) noexcept {
    return model == ConsoleModel::DigicoS ? "DigicoS" : "None";
}
std::string_view console_model_label(ConsoleModel model) noexcept {
    return model == ConsoleModel::DigicoS ? "DiGiCo S-Series" : "None";
}
// Accepts the identifier as well as the label, matched exactly and with regard to case. Any other
// text falls back to None rather than reporting an error.
ConsoleModel console_model_from_text(std::string_view text) noexcept {
    return text == "DigicoS" || text == "DiGiCo S-Series" ? ConsoleModel::DigicoS : ConsoleModel::None;
}

// Lists the built-in models first, then the preset files in the order given. With the single file
// "a" and "b" selected, the identifiers are None, DigicoS, file:a and file:b, the last one
// labelled "b (missing)".
OptionList osc_preset_options(const std::vector<std::string>& preset_files, std::string_view preset_file) {
    OptionList options;
    for (const ConsoleModel model : {ConsoleModel::None, ConsoleModel::DigicoS})
        options.emplace_back(console_model_identifier(model), console_model_label(model));
    // The prefix keeps file identifiers apart from the built-in ones, so a file called DigicoS
    // does not clash with the model.
    for (const auto& name : preset_files) options.emplace_back("file:" + name, name);
    const bool listed = std::find(preset_files.begin(), preset_files.end(), preset_file) != preset_files.end();
    // A selected file that is no longer in the list still gets an entry, so the current choice can
    // be shown.
    if (!preset_file.empty() && !listed)
        options.emplace_back(fmt::format("file:{}", preset_file), fmt::format("{} (missing)", preset_file));
    return options;
}

std::optional<std::string> control_action_osc(ConsoleModel model, const ControlAction& action) {
    // The qualified name selects the engine's function, which takes a flag for the DiGiCo form
    // instead of a model.
    return engine::control_action_osc(action, model == ConsoleModel::DigicoS);
}

std::string_view console_channel_kind_identifier(ConsoleChannelKind kind) noexcept {
    switch (kind) {
        case ConsoleChannelKind::Input: return "Input";
        case ConsoleChannelKind::Bus: return "Bus";
        case ConsoleChannelKind::ControlGroup: return "ControlGroup";
        case ConsoleChannelKind::Master: return "Master";
        case ConsoleChannelKind::Raw: return "Raw";
    }
    return "";
}
std::string_view console_channel_kind_label(ConsoleChannelKind kind) noexcept {
    switch (kind) {
        case ConsoleChannelKind::Input: return "Input";
        case ConsoleChannelKind::Bus: return "Bus (aux/group)";
        case ConsoleChannelKind::ControlGroup: return "Control Group";
        case ConsoleChannelKind::Master: return "Master";
        case ConsoleChannelKind::Raw: return "OSC number";
    }
    return "";
}
// Matches identifier or label exactly. Unlike the console model lookup, unknown text gives no
// value, so the caller has to decide on a fallback.
std::optional<ConsoleChannelKind> console_channel_kind_from_text(std::string_view text) noexcept {
    for (const auto kind : all_kinds)
        if (text == console_channel_kind_identifier(kind) || text == console_channel_kind_label(kind)) return kind;
    return std::nullopt;
}
OptionList console_channel_kind_options() {
    OptionList options;
    for (const auto kind : all_kinds)
        options.emplace_back(console_channel_kind_identifier(kind), console_channel_kind_label(kind));
    return options;
}

// Finds the named range that holds the channel and subtracts its offset: 75 becomes Bus 6, because
// 75 - 69 = 6. A channel in no range, 0 included, comes back unchanged as Raw.
ChannelInKind channel_in_kind(std::uint16_t channel) noexcept {
    for (const auto kind : all_kinds) {
        if (kind == ConsoleChannelKind::Raw) break;
        const KindRange r = range_of(kind);
        // The sums are computed as int, so they cannot wrap at 16 bits.
        if (channel >= r.offset + r.first_number && channel <= r.offset + r.last_number)
            return {kind, static_cast<std::uint16_t>(channel - r.offset)};
    }
    return {ConsoleChannelKind::Raw, channel};
}

// The inverse of channel_in_kind for numbers within range. Others are clamped: Bus 30 becomes 24
// and gives channel 93, and Bus 0 becomes 1 and gives 70. Raw numbers pass through unclamped.
std::uint16_t channel_number(ConsoleChannelKind kind, std::uint16_t number) noexcept {
    if (kind == ConsoleChannelKind::Raw) return number;
    const KindRange r = range_of(kind);
    return static_cast<std::uint16_t>(r.offset + std::clamp(number, r.first_number, r.last_number));
}

// Keeps the number within the kind where possible: channel 75 is Bus 6, so switching to Input
// gives channel 6. Clamping can lose the number: 75 switched to Master gives 120, and switching
// that back to Bus gives 70. Switching to Raw keeps the channel itself, so the same console
// channel stays addressed.
std::uint16_t switch_channel_kind(std::uint16_t channel, ConsoleChannelKind new_kind) noexcept {
    if (new_kind == ConsoleChannelKind::Raw) return channel;
    return channel_number(new_kind, channel_in_kind(channel).number);
}

std::string_view mixer_route_identifier(MixerRoute route) noexcept {
    switch (route) {
        case MixerRoute::InputToLr: return "InputToLr";
        case MixerRoute::InputToAux: return "InputToAux";
        case MixerRoute::GroupToLr: return "GroupToLr";
        case MixerRoute::FxReturnToLr: return "FxReturnToLr";
        case MixerRoute::Lr: return "Lr";
        case MixerRoute::AuxMaster: return "AuxMaster";
        case MixerRoute::FxSendMaster: return "FxSendMaster";
        case MixerRoute::MatrixMaster: return "MatrixMaster";
        case MixerRoute::Dca: return "Dca";
    }
    return "";
}
// Matches identifier or label exactly, in table order, and gives no value for unknown text.
std::optional<MixerRoute> mixer_route_from_text(std::string_view text) noexcept {
    for (const auto route : all_routes)
        if (text == mixer_route_identifier(route) || text == mixer_route_label(route)) return route;
    return std::nullopt;
}
OptionList mixer_route_options() {
    OptionList options;
    for (const auto route : all_routes) options.emplace_back(mixer_route_identifier(route), mixer_route_label(route));
    return options;
}

// Each alternative of the variant has its own lambda, so adding an alternative without one fails
// to compile. Free text goes through quoted(), while numbers are printed bare: snapshot 7 gives
// Snapshot(7). Doubled braces in the format strings print as single ones.
std::string structural_text(const ControlAction& action) {
    return std::visit(
        Overloaded{
            [](const ActionCustom& a) { return fmt::format("Custom({})", quoted(a.text)); },
            [](const ActionSnapshot& a) { return fmt::format("Snapshot({})", a.number); },
            [](const ActionNextSnapshot&) { return std::string("NextSnapshot"); },
            [](const ActionPreviousSnapshot&) { return std::string("PreviousSnapshot"); },
            [](const ActionFader& a) {
                return fmt::format("Fader {{ channel: {}, level: {} }}", a.channel, quoted(a.level));
            },
            [](const ActionMute& a) { return fmt::format("Mute {{ channel: {}, on: {} }}", a.channel, a.on); },
        },
        action);
}

std::string structural_text(const SqCommand& command) {
    return std::visit(
        Overloaded{
            [](const SqMidi& c) { return fmt::format("Midi({})", quoted(c.text)); },
            [](const SqScene& c) { return fmt::format("Scene({})", c.number); },
            [](const SqFaderCmd& c) {
                // The route is printed as its identifier, not its label, so rewording a label
                // leaves this text unchanged.
                return fmt::format("Fader(SqFaderCmd {{ target: {}, channel: {}, aux: {}, level: {} }})",
                                   mixer_route_identifier(c.target), c.channel, c.aux, quoted(c.level));
            },
        },
        command);
}

std::string structural_text(const MidiCommand& message) {
    return std::visit(
        Overloaded{
            [](const MidiNoteOn& m) {
                return fmt::format("NoteOn {{ channel: {}, note: {}, velocity: {} }}", m.channel, m.note, m.velocity);
            },
            [](const MidiNoteOff& m) { return fmt::format("NoteOff {{ channel: {}, note: {} }}", m.channel, m.note); },
            [](const MidiProgramChange& m) {
                return fmt::format("ProgramChange {{ channel: {}, program: {} }}", m.channel, m.program);
            },
            [](const MidiControlChange& m) {
                return fmt::format("ControlChange {{ channel: {}, controller: {}, value: {} }}", m.channel,
                                   m.controller, m.value);
            },
            [](const MidiCustom& m) { return fmt::format("Custom({})", quoted(m.text)); },
        },
        message);
}

std::string structural_text(const GrandMaCommand& command) {
    return std::visit(Overloaded{
                          [](const GrandMaCustom& c) { return fmt::format("Custom({})", quoted(c.text)); },
                          [](const GrandMaCustomDuration& c) {
                              // The duration is printed in seconds as a decimal number, so one and
                              // a half seconds reads 1.5s.
                              return fmt::format("CustomDuration {{ text: {}, text2: {}, duration: {}s }}",
                                                 quoted(c.text), quoted(c.text2), c.duration.as_secs_f64());
                          },
                      },
                      command);
}

// The Resolume family is written as "Osc", so the text cannot be derived from the enumerator's
// name.
std::string_view control_family_identifier(const ControlCommand& command) noexcept {
    switch (control_family(command)) {
        case ControlFamily::None: return "None";
        case ControlFamily::GrandMa: return "GrandMa";
        case ControlFamily::Behringer: return "Behringer";
        case ControlFamily::AllenHeath: return "AllenHeath";
        case ControlFamily::Resolume: return "Osc";
        case ControlFamily::Midi: return "Midi";
    }
    return "";
}

std::string structural_text(const ControlCommand& command) {
    const std::string_view family = control_family_identifier(command);
    // The two specific lambdas win over the generic one for their types. The generic one passes
    // the payload to the structural_text overload for its type, so a new payload type needs such
    // an overload or a lambda here. In the Midi family, a program change on channel 1 to program 5
    // gives Midi(ProgramChange { channel: 1, program: 5 }).
    return std::visit(
        Overloaded{
            [](const std::monostate&) { return std::string("None"); },
            [&](const BehringerCommand& c) { return fmt::format("{}(Custom({}))", family, quoted(c.text)); },
            [&](const auto& payload) { return fmt::format("{}({})", family, structural_text(payload)); },
        },
        command);
}

}  // namespace tolvane::engine::playback::control
