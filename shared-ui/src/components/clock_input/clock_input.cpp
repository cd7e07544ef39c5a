/*
 * Converts between a time since midnight and "HH:MM" text, and wires both into a text field. Each
 * edit is parsed, and the owner hears of it only when the text parses and its normalised form
 * differs from that of the current value. Text that does not parse is dropped without a report.
 */
#include "components/clock_input/clock_input.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "components/text_input/text_input.hpp"
#include "reactive/component.hpp"

namespace shared_ui::components {
namespace {

// One or two digits (or nothing, which counts as 0).
std::optional<std::uint64_t> short_number(std::string_view digits) {
    if (digits.size() > 2) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : digits) {
        // The parser has already dropped everything but digits and colons, so this refuses a
        // second colon: "1:2:" leaves "2:" as the minutes.
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

constexpr std::uint64_t last_hour = core::latest_clock_time.secs / 3600;
constexpr std::uint64_t last_minute = core::latest_clock_time.secs / 60 % 60;

}  // namespace

std::string clock_input_text(core::Duration since_midnight) {
    // Only the hours are capped, the minutes still wrap: 90600 seconds (25:10) shows as 23:10.
    const std::uint64_t hours = std::min<std::uint64_t>(since_midnight.secs / 3600, last_hour);
    return fmt::format("{:02}:{:02}", hours, (since_midnight.secs / 60) % 60);
}

std::optional<core::Duration> parse_clock_input(std::string_view text) {
    std::string kept;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == ':') kept += c;
    std::optional<std::uint64_t> hours = 0;
    std::optional<std::uint64_t> minutes = 0;
    if (const std::size_t colon = kept.find(':'); colon != std::string::npos) {
        hours = short_number(std::string_view(kept).substr(0, colon));
        minutes = short_number(std::string_view(kept).substr(colon + 1));
    } else if (kept.size() <= 2) {
        // Up to two digits without a colon are hours, and an empty text gives hour 0.
        hours = short_number(kept);
    } else if (kept.size() <= 4) {
        // The last two digits are the minutes, so "930" splits into 9 and 30.
        hours = short_number(std::string_view(kept).substr(0, kept.size() - 2));
        minutes = short_number(std::string_view(kept).substr(kept.size() - 2));
    } else {
        return std::nullopt;
    }
    if (!hours || !minutes) return std::nullopt;
    // Each part is limited on its own: "99:15" becomes 23:15.
    return core::Duration::from_secs(std::min<std::uint64_t>(*hours, last_hour) * 3600 +
                                     std::min<std::uint64_t>(*minutes, last_minute) * 60);
}

reactive::Element clock_input(const ClockInputProps& props) {
    TextInputProps field;
    field.value = clock_input_text(props.value);
    field.on_input = [value = props.value, on_change = props.on_change](std::string text) {
        const std::optional<core::Duration> typed = parse_clock_input(text);
        // Compared as shown, so a value with seconds within its minute keeps them while the
        // typed hours and minutes equal the shown ones.
        if (typed && clock_input_text(*typed) != clock_input_text(value)) on_change(*typed);
    };
    field.class_name = "text-center";
    field.style = "width: 5ch";
    field.placeholder = "HH:MM";
    return reactive::component(text_input, std::move(field));
}

}  // namespace shared_ui::components
