/*
 * Renders a Duration as clock text or in a short form with units.
 */
#include "core/duration_text.hpp"

#include <fmt/format.h>

namespace core {

namespace {
struct Clock {
    std::uint64_t h, m, s;
};
Clock split(std::uint64_t seconds) { return {seconds / 3600, (seconds % 3600) / 60, seconds % 60}; }

// One decimal, rounded to the nearest tenth of the binary value, exact ties to even.
std::string one_decimal(double value) { return fmt::format("{:.1f}", value); }
}  // namespace

// Hours do not wrap at a day: 90000 seconds give "25:00:00".
std::string format_hms(Duration d) {
    const auto [h, m, s] = split(d.secs);
    return fmt::format("{:02}:{:02}:{:02}", h, m, s);
}

// Tenths are cut off, not rounded, so 1.96 s shows as "00:00:01.9" and the seconds never run
// ahead.
std::string format_hms_tenths(Duration d) {
    return fmt::format("{}.{}", format_hms(d), d.nanos / 100'000'000);
}

// Below a minute a fraction is rounded to a tenth, 1.96 s giving "2.0s"; from a minute up it is
// dropped.
std::string format_compact_duration(Duration d) {
    const double fraction = static_cast<double>(d.nanos) / 1e9;
    if (d.secs == 0) {
        if (d.nanos == 0) return "0s";
        return one_decimal(fraction) + "s";
    }
    const auto [h, m, s] = split(d.secs);
    if (d.secs >= 3600) return fmt::format("{}h {}m {}s", h, m, s);
    if (d.secs >= 60) return fmt::format("{}m {}s", m, s);
    if (d.nanos != 0) return one_decimal(static_cast<double>(d.secs) + fraction) + "s";
    return fmt::format("{}s", s);
}

}  // namespace core
