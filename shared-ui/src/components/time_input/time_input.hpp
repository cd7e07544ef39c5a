#pragma once
// The duration field: hours, minutes, seconds and milliseconds in a text field. Every edit is
// parsed and a new duration reported at once; the field keeps the typed text until focus
// leaves and then shows the owner's value in the normal form ("1:5" becomes 00:01:05.000,
// text that does not parse returns to the owner's value). Durations are capped at 99 hours.
//
// UI thread only; no state of its own.
#include <optional>
#include <string>
#include <string_view>

#include "core/duration.hpp"
#include "reactive/callback.hpp"
#include "reactive/element.hpp"

namespace shared_ui::components {

struct TimeInputProps {
    core::Duration value;
    reactive::Callback<core::Duration> on_change;
    friend bool operator==(const TimeInputProps&, const TimeInputProps&) = default;
};

reactive::Element time_input(const TimeInputProps& props);

// "hh:mm:ss.mmm" (hours not wrapped, milliseconds cut); the empty text for zero, so the field's
// placeholder shows.
std::string duration_input_text(core::Duration d);

// The duration a typed text stands for: seconds, "m:s" or "h:m:s" with an optional fraction,
// parts not limited to their clock ranges ("90" is 90 s, "1:75" is 135 s), stray characters
// ignored, an empty text zero; none when the text cannot be read (".", "1.5:3", "1::2", a part
// beyond 64 bits).
std::optional<core::Duration> parse_duration_input(std::string_view text);

}  // namespace shared_ui::components
