#pragma once
// Durations as the system stores them (whole seconds plus nanoseconds) and wall-clock time as
// milliseconds since 1970.
#include <chrono>
#include <compare>
#include <cstdint>

namespace core {

struct Duration {
    std::uint64_t secs = 0;
    std::uint32_t nanos = 0;  // always below 1'000'000'000

    static constexpr std::uint32_t nanos_per_sec = 1'000'000'000;

    static constexpr Duration from_secs(std::uint64_t s) noexcept { return {s, 0}; }
    static constexpr Duration from_millis(std::uint64_t ms) noexcept {
        return {ms / 1000, static_cast<std::uint32_t>(ms % 1000) * 1'000'000};
    }
    static constexpr Duration from_nanos(std::uint64_t ns) noexcept {
        return {ns / nanos_per_sec, static_cast<std::uint32_t>(ns % nanos_per_sec)};
    }
    // Negative and NaN inputs give zero; values beyond the range saturate. Rounds to the nearest
    // nanosecond.
    static Duration from_secs_f64(double seconds) noexcept;

    constexpr double as_secs_f64() const noexcept {
        return static_cast<double>(secs) + static_cast<double>(nanos) / 1e9;
    }
    constexpr std::uint64_t as_millis() const noexcept { return secs * 1000 + nanos / 1'000'000; }
    // Saturates at the largest 64-bit count (about 584 years).
    constexpr std::uint64_t as_nanos_saturating() const noexcept {
        constexpr std::uint64_t max = ~std::uint64_t{0};
        if (secs > (max - nanos) / nanos_per_sec) return max;
        return secs * nanos_per_sec + nanos;
    }
    constexpr bool is_zero() const noexcept { return secs == 0 && nanos == 0; }

    // Saturating arithmetic: a duration never goes below zero or wraps.
    constexpr Duration saturating_add(Duration o) const noexcept {
        std::uint64_t s = secs + o.secs;
        std::uint32_t n = nanos + o.nanos;
        if (s < secs) return max_value();
        if (n >= nanos_per_sec) {
            n -= nanos_per_sec;
            if (s == ~std::uint64_t{0}) return max_value();
            ++s;
        }
        return {s, n};
    }
    constexpr Duration saturating_sub(Duration o) const noexcept {
        if (*this <= o) return {};
        std::uint64_t s = secs - o.secs;
        std::uint32_t n;
        if (nanos >= o.nanos) {
            n = nanos - o.nanos;
        } else {
            n = nanos + nanos_per_sec - o.nanos;
            --s;
        }
        return {s, n};
    }
    static constexpr Duration max_value() noexcept { return {~std::uint64_t{0}, nanos_per_sec - 1}; }

    template <class Rep, class Period>
    static constexpr Duration from_chrono(std::chrono::duration<Rep, Period> d) noexcept {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
        return ns <= 0 ? Duration{} : from_nanos(static_cast<std::uint64_t>(ns));
    }
    constexpr std::chrono::nanoseconds to_chrono() const noexcept {
        return std::chrono::nanoseconds(static_cast<std::int64_t>(as_nanos_saturating() > 0x7fffffffffffffffULL
                                                                      ? 0x7fffffffffffffffULL
                                                                      : as_nanos_saturating()));
    }

    friend constexpr auto operator<=>(const Duration&, const Duration&) = default;
};

// The longest time the desk's time fields take: 99 hours (a delay, fade, crossfade, override).
inline constexpr Duration longest_field_time = Duration::from_secs(99 * 3600);
// The latest time of day the clock fields take, 23:59.
inline constexpr Duration latest_clock_time = Duration::from_secs(23 * 3600 + 59 * 60);

// Milliseconds since 1970-01-01T00:00:00Z by the system clock.
std::int64_t wall_clock_millis() noexcept;

}  // namespace core
