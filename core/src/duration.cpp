/*
 * Converts floating-point seconds to a Duration, clamping at both ends, and reads the system clock
 * in milliseconds.
 */
#include "core/duration.hpp"

#include <cmath>

namespace core {

Duration Duration::from_secs_f64(double seconds) noexcept {
    if (!(seconds > 0.0)) return {};  // negative, zero and NaN
    // This is 2^64, the first value whose cast to uint64 would be undefined.
    if (seconds >= 18446744073709551616.0) return max_value();
    double whole = std::floor(seconds);
    auto nanos = static_cast<std::uint64_t>(std::llround((seconds - whole) * 1e9));
    auto secs = static_cast<std::uint64_t>(whole);
    // Rounding can reach a full second: 1.9999999999 gives 1000000000 nanos, carried to 2 s and 0
    // nanos.
    if (nanos >= nanos_per_sec) {
        nanos -= nanos_per_sec;
        if (secs == ~std::uint64_t{0}) return max_value();
        ++secs;
    }
    return {secs, static_cast<std::uint32_t>(nanos)};
}

std::int64_t wall_clock_millis() noexcept {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace core
