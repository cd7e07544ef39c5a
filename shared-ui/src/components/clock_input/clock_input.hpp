#pragma once
// The time-of-day field: hours and minutes ("HH:MM") in a text field. Every edit is parsed and a
// new time reported at once; the field keeps the typed text until focus leaves and then shows
// the owner's value ("9:5" becomes 09:05, "99:99" 23:59). The value is the time since midnight.
//
// UI thread only; no state of its own.
#include <optional>
#include <string>
#include <string_view>

#include "core/duration.hpp"
#include "reactive/callback.hpp"
#include "reactive/element.hpp"

namespace shared_ui::components {

struct ClockInputProps {
    core::Duration value;
    reactive::Callback<core::Duration> on_change;
    friend bool operator==(const ClockInputProps&, const ClockInputProps&) = default;
};

reactive::Element clock_input(const ClockInputProps& props);

// "HH:MM", hours at most 23; seconds within the minute are not shown.
std::string clock_input_text(core::Duration since_midnight);

// "9:5", "12:", ":30", "7", "930", "1430", stray characters ignored, an empty text midnight;
// hours beyond 23 and minutes beyond 59 are limited. None for "123:45", "1:2:3" or five digits.
std::optional<core::Duration> parse_clock_input(std::string_view text);

}  // namespace shared_ui::components
