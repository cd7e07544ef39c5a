/*
 * Turns Unix seconds into UTC text with integer arithmetic alone. The day number is rounded down,
 * converted to a calendar date and written digit by digit at fixed positions, so times before 1970
 * take the same path as later ones.
 */
#include "process/utc_text.hpp"

namespace tolvane {

namespace {

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Proleptic Gregorian date of a day number (days since 1970-01-01).
CivilDate civil_from_days(std::int64_t days) noexcept {
    // Moves day 0 to 1 March of year 0. Years then begin in March and a leap day falls at their
    // end. For 1970-01-01 this gives era 4, year 369 of the era and day 306 of that year, which is
    // month index 10, so January; the year is 1600 + 369 + 1.
    days += 719468;
    // Division truncates toward zero, so negative days are shifted first to round down; this keeps
    // doe within 0 to 146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Fills from the right with leading zeros, drops digits beyond the count and writes no terminator.
void put_digits(char* at, std::uint64_t value, int count) noexcept {
    for (int i = count - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

void put_date(char* at, std::int64_t unix_seconds) noexcept {
    const auto date = civil_from_days(utc_day_number(unix_seconds));
    put_digits(at, static_cast<std::uint64_t>(date.year < 0 ? 0 : date.year), 4);
    at[4] = '-';
    put_digits(at + 5, date.month, 2);
    at[7] = '-';
    put_digits(at + 8, date.day, 2);
}

}  // namespace

std::int64_t utc_day_number(std::int64_t unix_seconds) noexcept {
    // Rounds down: second -1 gives -86400 / 86400 = -1, the day before the epoch.
    return unix_seconds >= 0 ? unix_seconds / 86400 : (unix_seconds - 86399) / 86400;
}

UtcDateText utc_date_text(std::int64_t unix_seconds) noexcept {
    UtcDateText out{};
    put_date(out.text, unix_seconds);
    out.text[10] = '\0';
    return out;
}

UtcStampText utc_stamp_text(std::int64_t unix_seconds, std::uint32_t micros) noexcept {
    UtcStampText out{};
    put_date(out.text, unix_seconds);
    // Stays within 0 to 86399 for negative times too: -1 gives -1 + 86400 = 86399, which is
    // 23:59:59.
    const auto in_day = static_cast<std::uint64_t>(unix_seconds - utc_day_number(unix_seconds) * 86400);
    out.text[10] = 'T';
    put_digits(out.text + 11, in_day / 3600, 2);
    out.text[13] = ':';
    put_digits(out.text + 14, in_day / 60 % 60, 2);
    out.text[16] = ':';
    put_digits(out.text + 17, in_day % 60, 2);
    out.text[19] = '.';
    // Whole seconds in micros are dropped, not carried into the time.
    put_digits(out.text + 20, micros % 1000000, 6);
    out.text[26] = 'Z';
    out.text[27] = '\0';
    return out;
}

}  // namespace tolvane
