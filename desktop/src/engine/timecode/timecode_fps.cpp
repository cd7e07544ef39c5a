/*
 * Converts between frame counts, labels and seconds for the supported rates. Splitting and text
 * formatting are passed on to core, while the way back from a label is computed here, with or
 * without validation. Conversions from floating point all go through one saturating cast, so no
 * input leads to an undefined conversion.
 */
#include "engine/timecode/timecode_fps.hpp"

#include <cmath>
#include <limits>

#include "core/timecode_label.hpp"

namespace tolvane::engine::timecode {
// The split lives in core, where the web remote, which cannot include the engine, shares it.
TimecodeLabel split_frame(std::int64_t frame, int nominal, bool drop_frame) noexcept {
    const core::TimecodeLabel l = core::split_timecode_frame(frame, nominal, drop_frame);
    return {l.hours, l.minutes, l.seconds, l.frames};
}

std::optional<std::int64_t> frame_from_label(const TimecodeLabel& label, TimecodeFps fps) noexcept {
    const int nominal = nominal_rate(fps);
    if (label.frames < 0 || label.frames >= nominal || label.seconds < 0 || label.seconds > 59 ||
        label.minutes < 0 || label.minutes > 59 || label.hours < 0 || label.hours > 23) {
        return std::nullopt;
    }
    // Drop-frame counting has no 00:01:00;00 or 00:01:00;01, but 00:10:00;00 exists.
    if (is_drop_frame(fps) && label.frames < 2 && label.seconds == 0 && label.minutes % 10 != 0) {
        return std::nullopt;
    }
    return label_count(label, fps);
}

std::int64_t label_count(const TimecodeLabel& label, TimecodeFps fps) noexcept {
    const std::int64_t m = std::int64_t{label.hours} * 60 + label.minutes;
    const std::int64_t s = m * 60 + label.seconds;
    std::int64_t count = s * nominal_rate(fps) + label.frames;
    // `m - m / 10` counts the minutes so far that skipped two labels. 00:01:00;02 gives 1800 + 2 -
    // 2 = 1800, right after 1799 for 00:00:59;29.
    if (is_drop_frame(fps)) count -= 2 * (m - m / 10);
    return count < 0 ? 0 : count;
}

std::string format_timecode_text(std::int64_t frame, int nominal, bool drop_frame) {
    return core::timecode_text(frame, nominal, drop_frame);
}

std::int64_t saturating_frame(double value) noexcept {
    if (std::isnan(value)) return 0;
    // The upper bound is 2^63, since the largest int64 has no exact double; the lower bound is
    // itself a valid value, hence the strict comparison. Fractions are cut toward zero, so callers
    // that need another rounding do it first.
    if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (value < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::int64_t round_frame(double value) noexcept { return saturating_frame(std::round(value)); }

std::int64_t frames_at(double seconds, TimecodeFps fps) noexcept { return round_frame(seconds * exact_rate(fps)); }

}  // namespace tolvane::engine::timecode
