/*
 * Converts between the text forms of control commands and what goes to the devices: MIDI commands
 * become bytes, console actions become OSC text. Text parsed by parse_midi_command keeps its
 * numbers unmasked (0..255) in the variant; they are forced into wire range only when
 * midi_command_bytes builds the message. Custom MIDI text stays text until that same step, where
 * parse_hex_bytes reads it. The functions share no state and report unusable input as an empty
 * optional or a default.
 */
#include "engine/control_command.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <fmt/core.h>

#include "core/overloaded.hpp"

#include "engine/text.hpp"

namespace tolvane::engine {
namespace {

using core::Overloaded;

// Decimal digits with an optional leading "+", 0..255.
std::optional<std::uint8_t> read_u8(std::string_view token) {
    // A single "+" is dropped, so "++5" fails at the digit test and a lone "+" counts as empty.
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : token) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Testing after each digit keeps the value small enough for the next multiplication,
        // however long the token is. "007" reads as 7, "256" is refused.
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// Puts a channel counted from 1 into the low four bits: base 0x90 with channel 3 gives 0x92.
// Clamping first keeps channel 0 (sent as 1) or 200 (sent as 16) from changing the message type in
// the high bits.
std::uint8_t status(std::uint8_t base, std::uint8_t channel) noexcept {
    return static_cast<std::uint8_t>(base + (std::clamp<std::uint8_t>(channel, 1, 16) - 1));
}

// MIDI data bytes have the top bit clear; a set one would read as a status byte. Larger values
// wrap instead of being limited: 200 becomes 72.
std::uint8_t data(std::uint8_t value) noexcept { return value & 0x7F; }

bool is_hex_digit(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::optional<std::uint8_t> read_hex_byte(std::string_view piece) {
    while (piece.starts_with("0x")) piece.remove_prefix(2);
    while (piece.starts_with("0X")) piece.remove_prefix(2);
    // The sign is looked for after the prefix, so "0x+7F" reads as 127 while "+0x7F" fails on its
    // "x".
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : piece) {
        if (!is_hex_digit(c)) return std::nullopt;
        // The character is already known to be a hex digit, so anything above '9' is a letter;
        // setting bit 0x20 makes it lower case. 'F' gives 15.
        value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        // The limit is on the value, not the number of digits: "007F" passes, "100" does not.
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; };
               return lower(x) == lower(y);
           });
}

// A fader level in dB for the console: "-inf" is -150, anything else must read as a finite
// 32-bit float; limited to -150..+10.
std::optional<float> console_level(std::string_view text) {
    text = trim_unicode_space(text);
    // Taken before the number is read, because from_chars would accept it as an infinity, which
    // the finite test below refuses.
    if (equals_ignoring_ascii_case(text, "-inf")) return -150.0f;
    std::string_view digits = text;
    // from_chars takes a minus sign but no plus, so the plus is removed here. It stays in front of
    // a second sign, so that "+-5" fails instead of reading as -5.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-' && digits[1] != '+') digits.remove_prefix(1);
    float value = 0.0f;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be used up: "5 dB" is refused. "1e3" is a valid number and ends up
    // limited to 10.
    if (error != std::errc{} || end != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
    return std::clamp(value, -150.0f, 10.0f);
}

// Shortest text that reads back to the same float, never in exponent form.
std::string shortest_float(float value) {
    // 64 characters hold any finite float in fixed form: the largest has 39 digits, the smallest
    // about 45 decimals.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace

std::string_view mixer_route_label(MixerRoute route) noexcept {
    switch (route) {
        case MixerRoute::InputToLr: return "Input → LR";
        case MixerRoute::InputToAux: return "Input → Aux";
        case MixerRoute::GroupToLr: return "Group → LR";
        case MixerRoute::FxReturnToLr: return "FX Return → LR";
        case MixerRoute::Lr: return "LR master";
        case MixerRoute::AuxMaster: return "Aux master";
        case MixerRoute::FxSendMaster: return "FX Send master";
        case MixerRoute::MatrixMaster: return "Matrix master";
        case MixerRoute::Dca: return "DCA";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from a number.
    return "";
}

MidiCommand parse_midi_command(std::string_view type, std::string_view value) {
    // The comparison is case-sensitive: "noteon" becomes a Custom command that holds the value
    // text, and the type name itself is lost.
    const bool structured = type == "NoteOn" || type == "NoteOff" || type == "ProgramChange" || type == "ControlChange";
    if (!structured) return MidiCustom{std::string(value)};
    const std::vector<std::string_view> tokens = split_unicode_space(value);
    // Fields go by position, so an unreadable token does not shift the ones after it: "3 x 90" for
    // a NoteOn gives channel 3, note 60, velocity 90. Surplus tokens are ignored.
    const auto field = [&](std::size_t i, std::uint8_t fallback) {
        return i < tokens.size() ? read_u8(tokens[i]).value_or(fallback) : fallback;
    };
    if (type == "NoteOn") return MidiNoteOn{field(0, 1), field(1, 60), field(2, 127)};
    if (type == "NoteOff") return MidiNoteOff{field(0, 1), field(1, 60)};
    if (type == "ProgramChange") return MidiProgramChange{field(0, 1), field(1, 0)};
    return MidiControlChange{field(0, 1), field(1, 0), field(2, 127)};
}

// Numbers are written as stored, not as sent, so a note of 200 survives being written and parsed
// again.
std::pair<std::string, std::string> midi_command_kind_name(const MidiCommand& command) {
    return std::visit(
        Overloaded{
            [](const MidiNoteOn& c) {
                return std::pair{std::string("NoteOn"), fmt::format("{} {} {}", c.channel, c.note, c.velocity)};
            },
            [](const MidiNoteOff& c) { return std::pair{std::string("NoteOff"), fmt::format("{} {}", c.channel, c.note)}; },
            [](const MidiProgramChange& c) {
                return std::pair{std::string("ProgramChange"), fmt::format("{} {}", c.channel, c.program)};
            },
            [](const MidiControlChange& c) {
                return std::pair{std::string("ControlChange"), fmt::format("{} {} {}", c.channel, c.controller, c.value)};
            },
            [](const MidiCustom& c) { return std::pair{std::string("Custom"), c.text}; },
        },
        command);
}

std::optional<std::vector<std::uint8_t>> midi_command_bytes(const MidiCommand& command) {
    using Bytes = std::optional<std::vector<std::uint8_t>>;
    return std::visit(
        Overloaded{
            [](const MidiNoteOn& c) -> Bytes { return std::vector{status(0x90, c.channel), data(c.note), data(c.velocity)}; },
            [](const MidiNoteOff& c) -> Bytes {
                // The element type is spelled out because the literal 0 is an int and would defeat
                // deduction from the list.
                return std::vector<std::uint8_t>{status(0x80, c.channel), data(c.note), 0};
            },
            [](const MidiProgramChange& c) -> Bytes { return std::vector{status(0xC0, c.channel), data(c.program)}; },
            [](const MidiControlChange& c) -> Bytes {
                return std::vector{status(0xB0, c.channel), data(c.controller), data(c.value)};
            },
            [](const MidiCustom& c) -> Bytes {
                auto bytes = parse_hex_bytes(c.text);
                // Unreadable text and text without any byte both end as none, so a caller that
                // gets a list has at least one byte to send.
                if (!bytes || bytes->empty()) return std::nullopt;
                return bytes;
            },
        },
        command);
}

std::optional<std::vector<std::uint8_t>> parse_hex_bytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::size_t start = 0, i = 0;
    // Reads the piece between start and end. An empty piece is no error, which lets "7E, 7F" have
    // a comma and a space in a row.
    const auto take = [&](std::size_t end) {
        if (end == start) return true;
        const auto byte = read_hex_byte(text.substr(start, end - start));
        if (!byte) return false;
        bytes.push_back(*byte);
        return true;
    };
    while (i < text.size()) {
        // A white space character can take several bytes in the text, so the scan moves on by its
        // length, not by one.
        const std::size_t separator_length = text[i] == ',' ? 1 : unicode_space_at(text.substr(i));
        if (separator_length == 0) {
            ++i;
            continue;
        }
        if (!take(i)) return std::nullopt;
        i += separator_length;
        start = i;
    }
    // The last piece has no separator after it and is read here.
    if (!take(text.size())) return std::nullopt;
    return bytes;
}

std::optional<std::string> control_action_osc(const ControlAction& action, bool digico_console) {
    // Custom is answered before the console is looked at, so it goes out for any console. The
    // visitor below still needs a branch for it, because visit must cover each alternative.
    if (const auto* custom = std::get_if<ActionCustom>(&action)) return custom->text;
    if (!digico_console) return std::nullopt;
    return std::visit(
        Overloaded{
            [](const ActionCustom& a) -> std::optional<std::string> { return a.text; },
            [](const ActionSnapshot& a) -> std::optional<std::string> {
                return fmt::format("/digico/snapshots/fire {}", a.number);
            },
            [](const ActionNextSnapshot&) -> std::optional<std::string> { return "/digico/snapshots/fire/next"; },
            [](const ActionPreviousSnapshot&) -> std::optional<std::string> { return "/digico/snapshots/fire/previous"; },
            [](const ActionFader& a) -> std::optional<std::string> {
                // The typed level is normalised on the way out: "+3.50" on channel 4 gives
                // "/channel/4/fader 3.5". A level that cannot be read gives no message.
                const auto level = console_level(a.level);
                if (!level) return std::nullopt;
                return fmt::format("/channel/{}/fader {}", a.channel, shortest_float(*level));
            },
            [](const ActionMute& a) -> std::optional<std::string> {
                return fmt::format("/channel/{}/mute {}", a.channel, a.on ? "true" : "false");
            },
        },
        action);
}

}  // namespace tolvane::engine
