/*
 * Turns SQ commands into MIDI bytes, builds the grandMA2 login line, and joins and splits host and
 * port texts. An SQ fader takes two conversions, its route and channel to a parameter number and
 * its level text to a 14-bit value; sq_command_bytes then cuts both into 7-bit halves. Numbers out
 * of range and levels that do not read give no bytes, and a text that could break the grandMA2
 * line gives a refusal instead of a line.
 */
#include "engine/playback/control/wire_forms.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/core.h>

#include "core/overloaded.hpp"
#include "core/utf8.hpp"

namespace tolvane::engine::playback::control {
namespace {

struct RouteParameter {
    std::uint16_t base;
    std::uint8_t last_channel;  // 0: the channel is not used
};

// The blocks of neighbouring routes join without gaps: InputToLr channel 48 is 0x202F, and
// GroupToLr starts at 0x2030. A last_channel set too high would therefore reach into the next
// route's faders.
RouteParameter route_parameter(MixerRoute route) noexcept {
    switch (route) {
        case MixerRoute::InputToLr: return {0x2000, 48};
        case MixerRoute::InputToAux: return {0x2044, 48};
        case MixerRoute::GroupToLr: return {0x2030, 12};
        case MixerRoute::FxReturnToLr: return {0x203C, 8};
        case MixerRoute::Lr: return {0x2780, 0};
        case MixerRoute::AuxMaster: return {0x2781, 12};
        case MixerRoute::FxSendMaster: return {0x278D, 4};
        case MixerRoute::MatrixMaster: return {0x2791, 3};
        case MixerRoute::Dca: return {0x27A0, 8};
    }
    return {0, 0};
}

std::optional<std::uint16_t> fader_parameter(const SqFaderCmd& fader) noexcept {
    const RouteParameter route = route_parameter(fader.target);
    // Routes without channels ignore the channel field, whatever it holds.
    if (route.last_channel == 0) return route.base;
    if (fader.channel < 1 || fader.channel > route.last_channel) return std::nullopt;
    if (fader.target != MixerRoute::InputToAux) return static_cast<std::uint16_t>(route.base + fader.channel - 1);
    if (fader.aux < 1 || fader.aux > 12) return std::nullopt;
    // Twelve parameters per input, one for each aux: channel 2, aux 3 gives 0x2044 + 12 + 2 =
    // 0x2052.
    return static_cast<std::uint16_t>(route.base + (fader.channel - 1) * 12 + (fader.aux - 1));
}

// A MIDI data byte carries 7 bits, so a 14-bit number goes out as two: 0x2044 gives 0x40 and 0x44.
constexpr std::uint8_t hi7(unsigned v) noexcept { return static_cast<std::uint8_t>((v / 128) & 0x7F); }
constexpr std::uint8_t lo7(unsigned v) noexcept { return static_cast<std::uint8_t>(v % 128); }

// C0 controls, DEL and C1 controls (U+0080..U+009F); bytes that are not UTF-8 are no characters
// of the console either.
bool has_control_character(std::string_view text) noexcept {
    while (!text.empty()) {
        char32_t c = 0;
        const std::size_t length = core::utf8_decode(text, c);
        // Must return here: removing a prefix of length 0 would loop without end.
        if (length == 0) return true;
        // Tests the decoded character, not its bytes: "Å" holds the byte 0x85 in UTF-8 but is no
        // C1 control.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
        text.remove_prefix(length);
    }
    return false;
}

// Does not escape, so the caller must have refused double quotes before.
void append_login_field(std::string& line, std::string_view field) {
    if (field.empty()) return;
    line += '"';
    line += field;
    line += '"';
}

}  // namespace

std::optional<std::uint16_t> sq_fader_value(std::string_view level) {
    while (!level.empty() && level.front() == '+') level.remove_prefix(1);
    double db = 0.0;
    const auto [end, error] = std::from_chars(level.data(), level.data() + level.size(), db);
    // The whole text must be a number: "-5 dB" does not read, nor does a text of "+" signs alone.
    if (level.empty() || error != std::errc{} || end != level.data() + level.size() || std::isnan(db))
        return std::nullopt;
    if (db < -89.0) return 0;
    // 0 dB gives 15196; 10 dB and above, infinity included, give 16383, the largest 14-bit value.
    // At -89 dB the result is 4630, and anything lower has already returned 0.
    const double scaled = std::round(std::min(db, 10.0) * 118.722 + 15195.9);
    return static_cast<std::uint16_t>(std::clamp(scaled, 0.0, 65535.0));
}

std::optional<std::vector<std::uint8_t>> sq_command_bytes(const SqCommand& command) {
    using Bytes = std::optional<std::vector<std::uint8_t>>;
    return std::visit(core::Overloaded{
                          [](const SqMidi& c) -> Bytes { return parse_hex_bytes(c.text); },
                          [](const SqScene& c) -> Bytes {
                              if (c.number < 1 || c.number > 300) return std::nullopt;
                              // Scenes count from 1, the wire from 0: scene 300 becomes 299, sent
                              // as bank 2 and program 43.
                              const unsigned n = c.number - 1u;
                              return std::vector<std::uint8_t>{0xB0, 0x00, hi7(n), 0xC0, lo7(n)};
                          },
                          [](const SqFaderCmd& c) -> Bytes {
                              const auto p = fader_parameter(c);
                              const auto v = sq_fader_value(c.level);
                              if (!p || !v) return std::nullopt;
                              // Parameter first, then value, high half before low: input 1 to aux
                              // 1 at 0 dB sends the parameter halves 0x40 0x44 and the value
                              // halves 0x76 0x5C.
                              return std::vector<std::uint8_t>{0xB0, 0x63, hi7(*p), 0xB0, 0x62, lo7(*p),
                                                               0xB0, 0x06, hi7(*v), 0xB0, 0x26, lo7(*v)};
                          },
                      },
                      command);
}

std::string_view grandma2_refusal_text(GrandMa2Refusal refusal) noexcept {
    switch (refusal) {
        case GrandMa2Refusal::UserNotSafe: return "the user name holds a double quote or a control character";
        case GrandMa2Refusal::PasswordNotSafe: return "the password holds a double quote or a control character";
        case GrandMa2Refusal::CommandNotSafe: return "the command holds a control character";
    }
    return "";
}

core::expected<std::string, GrandMa2Refusal> grandma2_command_line(std::string_view user, std::string_view password,
                                                                   std::string_view command) {
    // Checked in this order, so the first bad field is the one named. The command may hold quotes
    // and ";", since it is console text itself.
    if (has_control_character(user) || user.find('"') != std::string_view::npos)
        return core::unexpected(GrandMa2Refusal::UserNotSafe);
    if (has_control_character(password) || password.find('"') != std::string_view::npos)
        return core::unexpected(GrandMa2Refusal::PasswordNotSafe);
    if (has_control_character(command)) return core::unexpected(GrandMa2Refusal::CommandNotSafe);
    std::string line = "Login ";
    line.reserve(user.size() + password.size() + command.size() + 16);
    append_login_field(line, user);
    line += ' ';
    append_login_field(line, password);
    line += "; ";
    line += command;
    line += "\r\n";
    return line;
}

std::string socket_address_text(std::string_view host, std::string_view port) {
    const bool bracket = host.find(':') != std::string_view::npos && !host.starts_with('[');
    return bracket ? fmt::format("[{}]:{}", host, port) : fmt::format("{}:{}", host, port);
}

std::string socket_address_text(std::string_view host, std::uint16_t port) {
    return socket_address_text(host, std::string_view(fmt::format("{}", port)));
}

HostAndPort split_socket_address(std::string_view text) {
    // "[fe80::1]" alone gives an empty port. A "[" without a "]" falls through to the split at the
    // last ":".
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close != std::string_view::npos) {
            std::string_view rest = text.substr(close + 1);
            if (rest.starts_with(':')) rest.remove_prefix(1);
            return {std::string(text.substr(1, close - 1)), std::string(rest)};
        }
    }
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return {std::string(text), {}};
    return {std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

}  // namespace tolvane::engine::playback::control
