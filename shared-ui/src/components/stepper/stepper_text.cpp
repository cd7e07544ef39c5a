// The stepper's number texts, apart from the component so that they build and test without the
// button it renders.
#include <fmt/format.h>

#include <cmath>

#include "components/stepper/stepper.hpp"
#include "utility/number_text.hpp"

namespace shared_ui::components {

std::string stepper_value_text(double value, std::uint16_t decimals, bool disabled) {
    if (disabled) return {};
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::string text = fmt::format("{:.{}f}", value, decimals);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

std::optional<double> parse_stepper_number(std::string_view text) {
    const auto number = utility::read_decimal(text);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

}  // namespace shared_ui::components
