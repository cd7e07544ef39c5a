/*
 * Converts control commands between their typed form and the texts that store them: family, type,
 * two values and a duration. parse_control_command reads the texts and reports no errors; what it
 * does not recognise becomes a default. stored_command goes the other way through CommandTexts.
 * The two must agree on every family and type name and on how values are packed, or a command
 * changes when it is written and read again.
 */
#include "engine/project/stored_command.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "engine/project/text_scan.hpp"

namespace tolvane::engine::project {
namespace {

// Indexed by the numeric value of MixerRoute, in both directions, so the order here must follow
// the enum. These texts are what a stored fader command holds.
constexpr std::array<std::string_view, 9> route_codes{"InputToLr",   "InputToAux",   "GroupToLr",
                                                      "FxReturnToLr", "Lr",          "AuxMaster",
                                                      "FxSendMaster", "MatrixMaster", "Dca"};

// Out of range is not clamped: for 1 to 300, "300" stays 300 but "301" gives 1. The fallback is
// not checked against `lo`, so callers need a range that includes 1.
std::uint16_t number_in_range(std::string_view text, std::uint32_t lo, std::uint32_t hi) noexcept {
    const auto n = parse_unsigned_digits(text, 0xFFFF);
    return n && *n >= lo && *n <= hi ? static_cast<std::uint16_t>(*n) : static_cast<std::uint16_t>(1);
}

// An OSC channel: 1..127; 0 and unreadable give 1, larger values 127.
std::uint16_t osc_channel(std::string_view text) noexcept {
    const auto n = parse_unsigned_digits(text, 0xFFFF);
    if (!n || *n == 0) return 1;
    return static_cast<std::uint16_t>(*n > 127 ? 127 : *n);
}

MixerRoute mixer_route_from_text(std::string_view text) noexcept {
    for (std::size_t i = 0; i < route_codes.size(); ++i) {
        const auto route = static_cast<MixerRoute>(i);
        // The label is accepted as well as the code, though CommandTexts writes only the code.
        // Both must match exactly, including case.
        if (text == route_codes[i] || text == mixer_route_label(route)) return route;
    }
    return MixerRoute::InputToLr;
}

// `numbers` is "channel aux level" with single spaces between: "5 2 -10 dB" gives channel 5, aux 2
// and level "-10 dB". A missing aux becomes 1 and a missing level "0".
SqFaderCmd sq_fader(std::string_view route, std::string_view numbers) {
    SqFaderCmd fader;
    fader.target = mixer_route_from_text(route);
    // Only an unreadable piece becomes 1; a 0 that was read stays 0.
    const auto u8_or_one = [](std::string_view piece) {
        const auto n = parse_unsigned_digits(piece, 255);
        return static_cast<std::uint8_t>(n ? *n : 1);
    };
    const auto first_space = numbers.find(' ');
    if (first_space == std::string_view::npos) {
        fader.channel = u8_or_one(numbers);
        fader.aux = 1;
        fader.level = "0";
        return fader;
    }
    fader.channel = u8_or_one(numbers.substr(0, first_space));
    const auto rest = numbers.substr(first_space + 1);
    const auto second_space = rest.find(' ');
    if (second_space == std::string_view::npos) {
        fader.aux = u8_or_one(rest);
        fader.level = "0";
        return fader;
    }
    fader.aux = u8_or_one(rest.substr(0, second_space));
    // Everything after the second space belongs to the level, further spaces included.
    fader.level = std::string(rest.substr(second_space + 1));
    return fader;
}

// Each result lists family, type, value, value2 and duration, in the order of
// parse_control_command's parameters. A new alternative of ControlCommand needs an overload here
// and a branch there.
struct CommandTexts {
    StoredCommand operator()(const GrandMaCommand& c) const {
        if (const auto* custom = std::get_if<GrandMaCustom>(&c)) return {"GrandMa", "Custom", custom->text, {}, {}};
        // std::get throws for an alternative that was not tested above, so a new kind of command
        // must be handled before this line.
        const auto& d = std::get<GrandMaCustomDuration>(c);
        return {"GrandMa", "CustomDuration", d.text, d.text2, d.duration};
    }
    StoredCommand operator()(const BehringerCommand& c) const { return {"Behringer", "Custom", c.text, {}, {}}; }
    StoredCommand operator()(const SqCommand& c) const {
        if (const auto* midi = std::get_if<SqMidi>(&c)) return {"AllenHeath", "Midi", midi->text, {}, {}};
        if (const auto* scene = std::get_if<SqScene>(&c))
            return {"AllenHeath", "Scene", std::to_string(scene->number), {}, {}};
        // Packs three fields into value2 for sq_fader to split. Trimming the level keeps a leading
        // space from being stored as part of it; an empty level leaves a trailing space and reads
        // back empty, not as "0".
        const auto& f = std::get<SqFaderCmd>(c);
        return {"AllenHeath", "Fader", std::string(mixer_route_code(f.target)),
                fmt::format("{} {} {}", f.channel, f.aux, trim_unicode_space(f.level)), {}};
    }
    // Actions are written under "Resolume" whichever family they were read from, so one read as
    // "Osc" or "ChamSys" changes family when stored.
    StoredCommand operator()(const ControlAction& c) const {
        struct Action {
            StoredCommand operator()(const ActionCustom& a) const { return {"Resolume", "Custom", a.text, {}, {}}; }
            StoredCommand operator()(const ActionSnapshot& a) const {
                return {"Resolume", "Snapshot", std::to_string(a.number), {}, {}};
            }
            StoredCommand operator()(const ActionNextSnapshot&) const { return {"Resolume", "NextSnapshot", {}, {}, {}}; }
            StoredCommand operator()(const ActionPreviousSnapshot&) const {
                return {"Resolume", "PreviousSnapshot", {}, {}, {}};
            }
            // Unlike the AllenHeath fader, the channel stands alone in value and the level in
            // value2.
            StoredCommand operator()(const ActionFader& a) const {
                return {"Resolume", "Fader", std::to_string(a.channel), std::string(trim_unicode_space(a.level)), {}};
            }
            StoredCommand operator()(const ActionMute& a) const {
                return {"Resolume", "Mute", std::to_string(a.channel), std::string(a.on ? "true" : "false"), {}};
            }
        };
        return std::visit(Action{}, c);
    }
    StoredCommand operator()(const MidiCommand& c) const {
        // The bindings name a local copy, so both strings can be moved out of it.
        auto [type, value] = midi_command_kind_name(c);
        return {"Midi", std::move(type), std::move(value), {}, {}};
    }
};

}  // namespace

// A value outside the table gives the first code, "InputToLr", which is also the route
// mixer_route_from_text falls back to.
std::string_view mixer_route_code(MixerRoute route) noexcept {
    const auto i = static_cast<std::size_t>(route);
    return i < route_codes.size() ? route_codes[i] : route_codes[0];
}

// Names compare exactly, case included. An unknown type keeps its family but loses its texts:
// "GrandMa" with type "Foo" and value "Go" gives an empty GrandMaCustom. Only CustomDuration uses
// `duration`.
ControlCommand parse_control_command(std::string_view family, std::string_view type, std::string_view value,
                                     std::string_view value2, core::Duration duration) {
    if (family == "Midi") return ControlCommand{parse_midi_command(type, value)};
    if (family == "GrandMa") {
        if (type == "Custom") return ControlCommand{GrandMaCommand{GrandMaCustom{std::string(value)}}};
        if (type == "CustomDuration")
            return ControlCommand{
                GrandMaCommand{GrandMaCustomDuration{std::string(value), std::string(value2), duration}}};
        return ControlCommand{GrandMaCommand{GrandMaCustom{}}};
    }
    if (family == "Behringer")
        return ControlCommand{BehringerCommand{type == "Custom" ? std::string(value) : std::string()}};
    if (family == "AllenHeath") {
        if (type == "Midi") return ControlCommand{SqCommand{SqMidi{std::string(value)}}};
        if (type == "Scene") return ControlCommand{SqCommand{SqScene{number_in_range(value, 1, 300)}}};
        if (type == "Fader") return ControlCommand{SqCommand{sq_fader(value, value2)}};
        return ControlCommand{SqCommand{SqMidi{}}};
    }
    // Three family names share one set of actions, and the name itself is not passed on to the
    // command.
    if (family == "Resolume" || family == "Osc" || family == "ChamSys") {
        if (type == "Custom") return ControlCommand{ControlAction{ActionCustom{std::string(value)}}};
        if (type == "Snapshot") return ControlCommand{ControlAction{ActionSnapshot{number_in_range(value, 1, 9999)}}};
        if (type == "NextSnapshot") return ControlCommand{ControlAction{ActionNextSnapshot{}}};
        if (type == "PreviousSnapshot") return ControlCommand{ControlAction{ActionPreviousSnapshot{}}};
        if (type == "Fader") return ControlCommand{ControlAction{ActionFader{osc_channel(value), std::string(value2)}}};
        // Only the exact text "true" turns mute on; "True" or "1" turns it off.
        if (type == "Mute") return ControlCommand{ControlAction{ActionMute{osc_channel(value), value2 == "true"}}};
        return ControlCommand{ControlAction{ActionCustom{}}};
    }
    return ControlCommand{};
}

// None for the empty command, which has no stored form.
std::optional<StoredCommand> stored_command(const ControlCommand& command) {
    if (std::holds_alternative<std::monostate>(command)) return std::nullopt;
    return std::visit(
        [](const auto& c) -> std::optional<StoredCommand> {
            // std::visit instantiates this lambda for std::monostate too, despite the return
            // above. CommandTexts has no overload for it, so this branch is needed to compile.
            if constexpr (std::is_same_v<std::decay_t<decltype(c)>, std::monostate>) return std::nullopt;
            else return CommandTexts{}(c);
        },
        command);
}

}  // namespace tolvane::engine::project
