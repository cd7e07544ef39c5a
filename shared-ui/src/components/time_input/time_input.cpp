/*
 * Turns the text typed in a duration field into a duration and an owner's duration back into text.
 * Each edit goes through parse_duration_input, which filters the characters, sums the
 * colon-separated parts in whole seconds, adds the fraction and caps the result. The field reports
 * a value only when the text parses and differs from the value it was rendered with. Nothing is
 * kept between calls: the typed text lives in the text field, the duration with the owner.
 */
#include "components/time_input/time_input.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "components/text_input/text_input.hpp"
#include "core/duration_text.hpp"
#include "reactive/component.hpp"

namespace shared_ui::components {
namespace {

constexpr std::uint64_t largest_secs = core::longest_field_time.secs;

std::uint64_t saturating_mul_add(std::uint64_t total, std::uint64_t factor, std::uint64_t add) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // The division tests for overflow before the product is formed; a zero total is excluded
    // because it would be the divisor. The maximum returned here is later cut to largest_secs,
    // where a wrapped product could have passed as a short time.
    if (total != 0 && factor > max / total) return max;
    const std::uint64_t product = total * factor;
    return add > max - product ? max : product + add;
}

// The fraction digits after the point as a duration, rounded to the nearest nanosecond with an
// exact half going to the even count; "9999999999" rounds up to one second.
core::Duration fraction_duration(std::string_view digits) {
    std::uint32_t nanos = 0;
    for (std::size_t i = 0; i < 9; ++i)
        nanos = nanos * 10 + (i < digits.size() ? static_cast<std::uint32_t>(digits[i] - '0') : 0);
    if (digits.size() > 9) {
        const std::string_view rest = digits.substr(9);
        const bool above_half =
            rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string_view::npos);
        const bool half = rest[0] == '5' && !above_half;
        // "1234567895" has nine odd digits 123456789 and an exact half, so it becomes 123456790;
        // "1234567885" stays at 123456788.
        if (above_half || (half && nanos % 2 == 1)) ++nanos;
    }
    if (nanos == core::Duration::nanos_per_sec) return core::Duration::from_secs(1);
    return core::Duration{0, nanos};
}

}  // namespace

std::string duration_input_text(core::Duration d) {
    if (d.is_zero()) return {};
    return fmt::format("{}.{:03}", core::format_hms(d), d.nanos / 1'000'000);
}

std::optional<core::Duration> parse_duration_input(std::string_view text) {
    std::string kept;
    int colons = 0;
    bool point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            kept += c;
        } else if (c == ':' && colons < 2) {
            kept += c;
            ++colons;
        } else if (c == '.' && !point) {
            // A later point, like a third colon, is dropped and the digits around it join: "1.5.3"
            // reads as 1.53, and "1:2:3:4" as "1:2:34", 3754 s.
            kept += c;
            point = true;
        }
    }
    if (kept.empty()) return core::Duration{};
    if (kept == ".") return std::nullopt;

    std::string_view whole = kept;
    core::Duration fraction;
    if (const std::size_t at = kept.find('.'); at != std::string::npos) {
        whole = std::string_view(kept).substr(0, at);
        const std::string_view digits = std::string_view(kept).substr(at + 1);
        if (digits.find(':') != std::string_view::npos) return std::nullopt;  // "1.5:3"
        fraction = fraction_duration(digits);
    }

    std::uint64_t total = 0;
    if (!whole.empty()) {
        std::size_t start = 0;
        while (true) {
            const std::size_t colon = whole.find(':', start);
            const std::string_view part =
                whole.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
            std::uint64_t value = 0;
            const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
            // Only digits are left in a part, so the conversion itself fails only beyond 64 bits;
            // the empty part covers "1::2" and a trailing colon, as in "1:" halfway through typing
            // "1:5".
            if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
            total = saturating_mul_add(total, 60, value);
            if (colon == std::string_view::npos) break;
            start = colon + 1;
        }
        if (total > largest_secs) total = largest_secs;
    }

    const core::Duration sum = core::Duration::from_secs(total).saturating_add(fraction);
    // A fraction on top of the largest whole time is cut off here, since the cap above saw whole
    // seconds only.
    if (sum > core::Duration::from_secs(largest_secs)) return core::Duration::from_secs(largest_secs);
    return sum;
}

reactive::Element time_input(const TimeInputProps& props) {
    TextInputProps field;
    field.value = duration_input_text(props.value);
    field.on_input = [value = props.value, on_change = props.on_change](std::string text) {
        const std::optional<core::Duration> typed = parse_duration_input(text);
        if (typed && *typed != value) on_change(*typed);
    };
    field.class_name = "fill text-center time-input";  // never narrower than a whole time (main.css)
    field.placeholder = "00:00:00.000";
    return reactive::component(text_input, std::move(field));
}

}  // namespace shared_ui::components
