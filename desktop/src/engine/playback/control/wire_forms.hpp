#pragma once
// The byte and text forms that control commands take on the wire, apart from OSC (engine/osc):
// Allen & Heath SQ scene and fader messages, the grandMA2 command line, and the address text of
// a host and a port. Pure functions; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.hpp"
#include "engine/control_command.hpp"

namespace tolvane::engine::playback::control {

// ---- Allen & Heath SQ ------------------------------------------------------------------------
// The MIDI bytes of an SQ command on MIDI channel 1: Midi as its hexadecimal bytes (an empty
// block for a text without bytes), Scene 1..300 as bank select and program change, Fader as an
// NRPN of the route's parameter and the level's 14-bit value. None when a number is out of its
// route's range or the text does not read.
std::optional<std::vector<std::uint8_t>> sq_command_bytes(const SqCommand& command);
// The 14-bit value of a level text in dB (leading "+" signs dropped); none when it does not read.
std::optional<std::uint16_t> sq_fader_value(std::string_view level);

// ---- grandMA2 ------------------------------------------------------------------------------------
// Why a grandMA2 line was not formed. The texts name the field, never its value.
enum class GrandMa2Refusal : std::uint8_t {
    UserNotSafe,      // a control character or a double quote in the user name
    PasswordNotSafe,  // a control character or a double quote in the password
    CommandNotSafe,   // a control character in the command
};
std::string_view grandma2_refusal_text(GrandMa2Refusal refusal) noexcept;

// The console's line: "Login {} {}; {}\r\n" with the user and the password each in double quotes
// when not empty (an empty one leaves its place empty). Stored texts come from project files of
// other desks, so a ";" or a line break must not add console commands: a control character in
// any of the three, or a double quote in the user or the password, refuses the line.
core::expected<std::string, GrandMa2Refusal> grandma2_command_line(std::string_view user, std::string_view password,
                                                                   std::string_view command);

// ---- addresses ----------------------------------------------------------------------------------
// "host:port", with an IPv6 literal host in brackets ("[fe80::1]:8000"). Every address text of
// the control connections is made here.
std::string socket_address_text(std::string_view host, std::string_view port);
std::string socket_address_text(std::string_view host, std::uint16_t port);

struct HostAndPort {
    std::string host;  // without brackets
    std::string port;
    friend bool operator==(const HostAndPort&, const HostAndPort&) = default;
};
// The inverse: splits at the last ":" (after a bracketed host, at the ":" that follows "]").
// Without a ":" the whole text is the host and the port is empty.
HostAndPort split_socket_address(std::string_view text);

}  // namespace tolvane::engine::playback::control
