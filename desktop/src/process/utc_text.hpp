#pragma once
// UTC dates and time stamps written into fixed buffers, without allocating and without the C
// library's time functions, so that the crash path can use them from a signal handler.
#include <cstddef>
#include <cstdint>

namespace tolvane {

// "2026-12-15" (10 characters and a terminating NUL).
struct UtcDateText {
    char text[11];
};
// "2026-12-15T17:36:53.123456Z" (27 characters and a terminating NUL).
struct UtcStampText {
    char text[28];
};

UtcDateText utc_date_text(std::int64_t unix_seconds) noexcept;
UtcStampText utc_stamp_text(std::int64_t unix_seconds, std::uint32_t micros) noexcept;
// Days since 1970-01-01 of the UTC day that holds `unix_seconds`.
std::int64_t utc_day_number(std::int64_t unix_seconds) noexcept;

}  // namespace tolvane
