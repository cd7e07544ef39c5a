#pragma once
// The console command vocabulary: identifiers (stored in project files, used as option values),
// labels (shown), option lists in declaration order, the DiGiCo channel numbering, and the
// structural text in which commands and devices appear in log records:
//   Midi(NoteOn { channel: 1, note: 60, velocity: 127 })   Osc(NextSnapshot)   None
// (the variant's identifier; one payload in parentheses; named fields in braces; texts quoted
// and escaped; numbers in decimal). Pure functions; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/control_command.hpp"
#include "engine/devices.hpp"

namespace tolvane::engine::playback::control {

using OptionList = std::vector<std::pair<std::string, std::string>>;  // (identifier, label)

// ---- console model -------------------------------------------------------------------------
std::string_view console_model_identifier(ConsoleModel model) noexcept;  // "None", "DigicoS"
std::string_view console_model_label(ConsoleModel model) noexcept;       // "None", "DiGiCo S-Series"
// "DigicoS" or "DiGiCo S-Series" give DigicoS; any other text None.
ConsoleModel console_model_from_text(std::string_view text) noexcept;
// The preset choice of an OSC device: the two models, then "file:<name>" for each preset file,
// then, when the device names a file that is not among them (compared exactly), that file as
// "<name> (missing)" so the stored choice stays shown and chosen.
OptionList osc_preset_options(const std::vector<std::string>& preset_files, std::string_view preset_file = {});

// The OSC text of an action for a console model: Custom always (unchanged), the others only for
// DigicoS; none when the action has no text for the model.
std::optional<std::string> control_action_osc(ConsoleModel model, const ControlAction& action);

// ---- DiGiCo channel numbering ------------------------------------------------------------------
enum class ConsoleChannelKind : std::uint8_t { Input, Bus, ControlGroup, Master, Raw };

std::string_view console_channel_kind_identifier(ConsoleChannelKind kind) noexcept;
std::string_view console_channel_kind_label(ConsoleChannelKind kind) noexcept;
// By identifier or by label.
std::optional<ConsoleChannelKind> console_channel_kind_from_text(std::string_view text) noexcept;
OptionList console_channel_kind_options();

struct ChannelInKind {
    ConsoleChannelKind kind;
    std::uint16_t number;  // within the kind; the channel number itself for Raw
    friend bool operator==(const ChannelInKind&, const ChannelInKind&) = default;
};
// Input 1..60, Bus 70..93, ControlGroup 110..119, Master 120; any other number is Raw.
ChannelInKind channel_in_kind(std::uint16_t channel) noexcept;
// The channel number of a number within a kind, clamped to the kind's range (0 reads as 1).
std::uint16_t channel_number(ConsoleChannelKind kind, std::uint16_t number) noexcept;
// The editor's kind switch: keeps the number within the kind, clamped to the new kind's range;
// Raw keeps the channel number.
std::uint16_t switch_channel_kind(std::uint16_t channel, ConsoleChannelKind new_kind) noexcept;

// ---- Allen & Heath SQ routes ---------------------------------------------------------------
std::string_view mixer_route_identifier(MixerRoute route) noexcept;
// An identifier or a label, exactly (letter case and the arrow included).
std::optional<MixerRoute> mixer_route_from_text(std::string_view text) noexcept;
OptionList mixer_route_options();

// ---- structural text ---------------------------------------------------------------------------
std::string structural_text(const ControlCommand& command);
std::string structural_text(const ControlAction& action);
std::string structural_text(const SqCommand& command);
std::string structural_text(const MidiCommand& message);
std::string structural_text(const GrandMaCommand& command);

// The family identifier: None, GrandMa, Behringer, AllenHeath, Osc, Midi.
std::string_view control_family_identifier(const ControlCommand& command) noexcept;

}  // namespace tolvane::engine::playback::control
