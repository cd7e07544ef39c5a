#pragma once
// The three texts in which the user interfaces show a duration.
#include <string>

#include "core/duration.hpp"

namespace core {

// "hh:mm:ss": each part at least two digits, hours not wrapped at 24; the fraction is ignored.
std::string format_hms(Duration d);
// format_hms, ".", and the tenths digit, cut rather than rounded.
std::string format_hms_tenths(Duration d);
// "0s", "0.5s", "12.3s", "45s", "1m 15s", "1h 2m 5s": one decimal (ties to even) below a minute
// when there is a fraction; whole units without the fraction from a minute up.
std::string format_compact_duration(Duration d);

}  // namespace core
