/*
 * Clamps single values to the bounds in the header; the volume functions share one helper and
 * differ only in fallback and ceiling.
 */
#include "engine/value_limits.hpp"

#include <algorithm>
#include <cmath>

#include "engine/track_levels.hpp"

namespace tolvane::engine {
namespace {

double limited_gain(double volume, double fallback, double loudest) noexcept {
    // Tested first because NaN would pass through both comparisons below, and infinity would
    // become the loudest level instead of the fallback.
    if (!std::isfinite(volume)) return fallback;
    if (volume <= 0.0) return 0.0;
    return std::min(volume, loudest);
}

}  // namespace

core::Duration limited_start(core::Duration at, core::Duration end, core::Duration file_length) {
    // A zero end or file length means unknown or unset. With an end of 3 s, a start of 5 s becomes
    // 2.99 s.
    const core::Duration e = !end.is_zero()           ? end
                             : !file_length.is_zero() ? file_length
                                                      : core::Duration::max_value();
    return std::min(at, e.saturating_sub(least_track_span));
}

core::Duration limited_end(core::Duration at, core::Duration start, core::Duration file_length) {
    const core::Duration end = std::max(at, start.saturating_add(least_track_span));
    // Checked after the minimum span is applied: start 2 s and `at` 1 s give 2.01 s, which in a
    // 2.005 s file becomes zero.
    if (!file_length.is_zero() && end >= file_length) return {};
    return end;
}

double limited_track_volume(double volume) noexcept {
    return limited_gain(volume, 1.0, gain_for_db(loudest_track_db));
}

double limited_click_volume(double volume) noexcept { return limited_gain(volume, 0.5, loudest_click_gain); }

double limited_output_volume(double volume) noexcept { return limited_gain(volume, 1.0, loudest_output_gain); }

core::Duration limited_time(core::Duration time) noexcept { return std::min(time, core::longest_field_time); }

core::Duration limited_time_of_day(core::Duration time) noexcept {
    return time >= core::Duration::from_secs(24 * 3600) ? core::latest_clock_time : time;
}

}  // namespace tolvane::engine
