/*
 * Turns the address and first number of an OSC message into a playback command by comparing text,
 * and spells commands and values for log lines. A cue number can come from the address or from the
 * argument; each source has its own check, and the address wins. Nothing is kept between calls.
 */
#include "engine/osc_input/osc_commands.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "core/overloaded.hpp"

namespace tolvane::engine::osc_input {
namespace {

// One leading "+" is accepted: "+12" gives 12, while "++12", "-1" and a lone "+" give none.
// Leading zeros pass, so "007" is 7.
std::optional<std::uint32_t> path_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // 4294967296 is all digits but does not fit 32 bits: from_chars reports an error and the
    // number is refused, not wrapped.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> argument_number(const std::optional<double>& value) {
    // Written as !(x > 1.0) so that NaN is refused too. The upper bound keeps the cast below in
    // range. With 1 or 2.5 there is no number, so "/go" then means the selected cue.
    if (!value || !(*value > 1.0) || *value > 4294967295.0 || std::trunc(*value) != *value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::string cue_debug(const std::optional<std::uint32_t>& n) {
    return n ? fmt::format("Some({})", *n) : std::string("None");
}

}  // namespace

std::optional<PlaybackAction> osc_playback_action(const osc::OscMessage& message) {
    // Comes before the address is read, so a release is ignored even with a path number: "/go/5"
    // with argument 0 does nothing.
    if (message.value && *message.value == 0.0) return std::nullopt;
    std::string_view address = message.address;
    while (!address.empty() && address.front() == '/') address.remove_prefix(1);
    while (!address.empty() && address.back() == '/') address.remove_suffix(1);
    // One segment, or two with a path number; three or more are ignored.
    const auto slash = address.find('/');
    const std::string_view head = address.substr(0, slash);
    std::optional<std::uint32_t> path;
    if (slash != std::string_view::npos) {
        const std::string_view rest = address.substr(slash + 1);
        if (rest.find('/') != std::string_view::npos) return std::nullopt;
        path = path_number(rest);
        // "/go/abc" is dropped here; falling through would fire the selected cue instead.
        if (!path) return std::nullopt;
    }
    if (head.empty()) return std::nullopt;
    std::string first(head);
    for (auto& c : first)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // With "/go/5" and argument 7 the cue is 5.
    const auto cue = path ? path : argument_number(message.value);
    if (first == "go") return playback_action::Go{cue};
    if (first == "stop") return playback_action::Stop{cue};
    // Go and Stop have returned by now, so "/next/3" ends here.
    if (path) return std::nullopt;
    if (first == "next") return playback_action::Next{};
    if (first == "previous") return playback_action::Previous{};
    if (first == "stop_all") return playback_action::StopAll{};
    if (first == "force_stop_all") return playback_action::ForceStopAll{};
    return std::nullopt;
}

std::string playback_action_debug(const PlaybackAction& action) {
    // There is no catch-all, so a new kind of action does not compile until it gets its text here.
    return std::visit(core::Overloaded{
                          [](const playback_action::Go& go) { return "Go(" + cue_debug(go.cue_number) + ")"; },
                          [](const playback_action::Stop& stop) { return "Stop(" + cue_debug(stop.cue_number) + ")"; },
                          [](const playback_action::Next&) { return std::string("Next"); },
                          [](const playback_action::Previous&) { return std::string("Previous"); },
                          [](const playback_action::StopAll&) { return std::string("StopAll"); },
                          [](const playback_action::ForceStopAll&) { return std::string("ForceStopAll"); },
                      },
                      action);
}

std::string osc_value_debug(const std::optional<double>& value) {
    if (!value) return "None";
    const double v = *value;
    if (std::isnan(v)) return "Some(NaN)";
    if (std::isinf(v)) return v > 0 ? "Some(inf)" : "Some(-inf)";
    // Whole numbers keep one decimal, as 0.0 and 5.0; others print in their shortest form.
    if (std::trunc(v) == v && std::fabs(v) < 1e16) return fmt::format("Some({:.1f})", v);
    return fmt::format("Some({})", v);
}

}  // namespace tolvane::engine::osc_input
