#pragma once
// What a control track sends (`ControlCommand`) and its structured payloads: `MidiCommand`
// (MIDI family), `ControlAction` (OSC consoles; the stored family name is "Resolume"),
// `SqCommand` with `SqFaderCmd` and `MixerRoute` (Allen & Heath SQ), `GrandMaCommand`,
// `BehringerCommand`. Also their text and byte forms: `parse_midi_command`,
// `midi_command_kind_name`, `midi_command_bytes`, `parse_hex_bytes`, `control_action_osc`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/duration.hpp"

namespace tolvane::engine {

// ---- MIDI family ---------------------------------------------------------------------------
// Channels count 1..16; fields hold whatever the text gave (0..255) and are mapped onto the wire
// ranges by midi_command_bytes.
struct MidiNoteOn {
    std::uint8_t channel = 1, note = 60, velocity = 127;
    friend bool operator==(const MidiNoteOn&, const MidiNoteOn&) = default;
};
struct MidiNoteOff {
    std::uint8_t channel = 1, note = 60;
    friend bool operator==(const MidiNoteOff&, const MidiNoteOff&) = default;
};
struct MidiProgramChange {
    std::uint8_t channel = 1, program = 0;
    friend bool operator==(const MidiProgramChange&, const MidiProgramChange&) = default;
};
struct MidiControlChange {
    std::uint8_t channel = 1, controller = 0, value = 127;
    friend bool operator==(const MidiControlChange&, const MidiControlChange&) = default;
};
// Hexadecimal byte values as typed, sent as they are.
struct MidiCustom {
    std::string text{};
    friend bool operator==(const MidiCustom&, const MidiCustom&) = default;
};
using MidiCommand = std::variant<MidiNoteOn, MidiNoteOff, MidiProgramChange, MidiControlChange, MidiCustom>;

// ---- OSC console actions ("Resolume" family) -----------------------------------------------
struct ActionCustom {
    std::string text{};  // sent unchanged
    friend bool operator==(const ActionCustom&, const ActionCustom&) = default;
};
struct ActionSnapshot {
    std::uint16_t number = 1;
    friend bool operator==(const ActionSnapshot&, const ActionSnapshot&) = default;
};
struct ActionNextSnapshot {
    friend bool operator==(const ActionNextSnapshot&, const ActionNextSnapshot&) = default;
};
struct ActionPreviousSnapshot {
    friend bool operator==(const ActionPreviousSnapshot&, const ActionPreviousSnapshot&) = default;
};
struct ActionFader {
    std::uint16_t channel = 1;
    std::string level{};  // dB text or "-inf"
    friend bool operator==(const ActionFader&, const ActionFader&) = default;
};
struct ActionMute {
    std::uint16_t channel = 1;
    bool on = true;
    friend bool operator==(const ActionMute&, const ActionMute&) = default;
};
using ControlAction =
    std::variant<ActionCustom, ActionSnapshot, ActionNextSnapshot, ActionPreviousSnapshot, ActionFader, ActionMute>;

// ---- Allen & Heath SQ ------------------------------------------------------------------------
enum class MixerRoute : std::uint8_t {
    InputToLr, InputToAux, GroupToLr, FxReturnToLr, Lr, AuxMaster, FxSendMaster, MatrixMaster, Dca
};
struct SqFaderCmd {
    MixerRoute target = MixerRoute::InputToLr;
    std::uint8_t channel = 1;
    std::uint8_t aux = 1;  // used by InputToAux only
    std::string level{};     // dB text
    friend bool operator==(const SqFaderCmd&, const SqFaderCmd&) = default;
};
struct SqMidi {
    std::string text{};  // raw MIDI bytes as hexadecimal pairs
    friend bool operator==(const SqMidi&, const SqMidi&) = default;
};
struct SqScene {
    std::uint16_t number = 1;  // 1..300
    friend bool operator==(const SqScene&, const SqScene&) = default;
};
using SqCommand = std::variant<SqMidi, SqScene, SqFaderCmd>;

// ---- grandMA and Behringer ---------------------------------------------------------------------
struct GrandMaCustom {
    std::string text{};
    friend bool operator==(const GrandMaCustom&, const GrandMaCustom&) = default;
};
// A command text, a second text and a duration that is the track's own length.
struct GrandMaCustomDuration {
    std::string text{};
    std::string text2{};
    core::Duration duration{};
    friend bool operator==(const GrandMaCustomDuration&, const GrandMaCustomDuration&) = default;
};
using GrandMaCommand = std::variant<GrandMaCustom, GrandMaCustomDuration>;

// Behringer Wing: its only command is a custom text.
struct BehringerCommand {
    std::string text{};
    friend bool operator==(const BehringerCommand&, const BehringerCommand&) = default;
};

// ---- the command of a control track -------------------------------------------------------------
// Families in declaration order; monostate is "no command". The ControlAction alternative is the
// family stored as "Resolume" (the file's "Osc" and "ChamSys" read into it).
using ControlCommand = std::variant<std::monostate, GrandMaCommand, BehringerCommand, SqCommand, ControlAction, MidiCommand>;

enum class ControlFamily : std::uint8_t { None, GrandMa, Behringer, AllenHeath, Resolume, Midi };
inline ControlFamily control_family(const ControlCommand& c) noexcept { return static_cast<ControlFamily>(c.index()); }

// Display text of a route ("Input → LR", ...).
std::string_view mixer_route_label(MixerRoute route) noexcept;

// Type text ("NoteOn", ...; anything else is Custom) and value text -> command; never fails,
// unreadable numbers take their field's default.
MidiCommand parse_midi_command(std::string_view type, std::string_view value);
// The inverse: (kind text, value text).
std::pair<std::string, std::string> midi_command_kind_name(const MidiCommand& command);
// The bytes to send; none for a Custom text that is not hexadecimal bytes or gives none.
std::optional<std::vector<std::uint8_t>> midi_command_bytes(const MidiCommand& command);
// Hexadecimal bytes split at white space and commas ("F0 7E, 0x7F"); none when any piece is not
// one byte. An empty text gives an empty list.
std::optional<std::vector<std::uint8_t>> parse_hex_bytes(std::string_view text);
// The OSC text of an action; Custom always, the others only for a DiGiCo S-Series console.
std::optional<std::string> control_action_osc(const ControlAction& action, bool digico_console);

}  // namespace tolvane::engine
