// The stepper's number texts, apart from the component so that they build and test without the
// button it renders.
#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "components/stepper/stepper.hpp"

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
    // from_chars takes no "+"; a sign is allowed here, but only one.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
    }
    double number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

}  // namespace shared_ui::components
