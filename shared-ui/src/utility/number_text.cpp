#include "utility/number_text.hpp"

#include <fmt/format.h>

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace shared_ui::utility {
namespace {

// fmt's "{}" is the shortest round-trip text, in exponent form for very large or small values
// ("1e+20"): its digits are moved into positional form here, since the standard library of the
// web remote's toolchain has no floating-point to_chars.
template <class T>
std::string shortest_fixed(T value) {
    const std::string text = fmt::format("{}", value);
    if (!std::isfinite(value)) return text;
    const std::size_t e = text.find('e');
    if (e == std::string::npos) return text;
    const bool negative = text.front() == '-';
    const std::string_view mantissa = std::string_view(text).substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    const std::size_t from = e + 1 + (text[e + 1] == '+' ? 1 : 0);
    std::from_chars(text.data() + from, text.data() + text.size(), exponent);
    // The decimal point sits after `point` digits.
    const std::size_t dot = mantissa.find('.');
    const long point = static_cast<long>(dot == std::string_view::npos ? mantissa.size() : dot) + exponent;
    const long count = static_cast<long>(digits.size());
    std::string out = negative ? "-" : "";
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= count) {
        out += digits;
        out.append(static_cast<std::size_t>(point - count), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    }
    return out;
}

}  // namespace

std::string shortest(double value) { return shortest_fixed(value); }
std::string shortest(float value) { return shortest_fixed(value); }

std::string fader_db_text(double gain) {
    // `!(gain > 0)` also takes a NaN gain to the floor.
    const double db = !(gain > 0.0) ? -60.0 : std::max(20.0 * std::log10(gain), -60.0);
    return fmt::format("{:.0f} dB", db);
}

namespace {

// A sign, digits with at most one point (at least one digit), and an optional exponent: no
// blanks, hexadecimal, "inf" or "nan", which strtod would also take.
bool is_plain_decimal(std::string_view text) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - from;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t count = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        count += digits();
    }
    if (count == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == text.size();
}

}  // namespace

// strtod in the "C" locale, whatever the process's (a desk in a decimal-comma locale still
// reads "0.75"); floating-point from_chars is missing from the web remote's standard library.
std::optional<double> read_decimal(std::string_view text) {
    if (!is_plain_decimal(text)) return std::nullopt;
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string copy(text);
    char* end = nullptr;
    const double value = ::strtod_l(copy.c_str(), &end, c_locale);
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

}  // namespace shared_ui::utility
