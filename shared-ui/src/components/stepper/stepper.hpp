#pragma once
// The numeric entry of both user interfaces: a number input between a minus and a plus button.
// It never owns the number: it shows the `value` its parent passes and reports every new number
// through `on_change` (the buttons' value -/+ step, or the typed text once committed by change,
// Enter or focus-out); clamping and rounding are the parent's business. Text that is not a finite
// number reports nothing. A stepper removed while typed text is still uncommitted (its window
// closed mid-edit, so no focus-out comes) commits that text as it goes. In a popup button's panel,
// Escape drops the typed text and closes the panel (popup_panel.hpp).
//
// UI thread only. The input's id is "stepper-input-" and a number from a process-wide counter.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reactive/callback.hpp"
#include "reactive/element.hpp"

namespace shared_ui::components {

struct StepperProps {
    double value = 0;
    double step = 1;
    std::uint16_t decimals = 0;  // decimal places of the shown value
    reactive::Callback<double> on_change;
    bool disabled = false;  // inactive, and shows no number
    bool fill = false;      // the input stretches to the available width
    // Doubles compare numerically, so a NaN value or step always re-renders.
    friend bool operator==(const StepperProps&, const StepperProps&) = default;
};

reactive::Element default_stepper(const StepperProps& props);

// The shown text: `decimals` places (ties to even), trailing zeros and a bare point removed,
// "-0" as "0"; empty when disabled. "2.5" for 2.5 with 2 places, "3" for 3, "0" for -0.004.
std::string stepper_value_text(double value, std::uint16_t decimals, bool disabled);

// A typed number: the whole text as a decimal literal (sign, digits with a point, exponent), no
// blanks. None for anything else, and for "inf", "nan" and numbers too large for a double, so
// no infinity or NaN reaches the parent's data.
std::optional<double> parse_stepper_number(std::string_view text);

}  // namespace shared_ui::components
