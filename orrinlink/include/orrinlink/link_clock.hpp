#pragma once
// The link's clocks. link_clock_ns is one process-wide monotonic count of nanoseconds from a base
// taken on first use (by whichever thread comes first); arrival stamps, tick pacing and the
// sender thread all read it, so their times compare directly.
#include <cstdint>

namespace orrinlink {

std::uint64_t link_clock_ns() noexcept;
// Nanoseconds in a millisecond, for spans of link_clock_ns.
inline constexpr std::uint64_t ms_ns = 1'000'000;

// Wall-clock milliseconds since 1970-01-01 UTC; 0 when the clock is before 1970.
std::uint64_t unix_time_ms() noexcept;

}  // namespace orrinlink
