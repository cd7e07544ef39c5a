#include "engine/timecode/timecode_fps.hpp"

#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace tolvane::engine::timecode {
namespace {

std::int64_t non_negative_mod(std::int64_t value, std::int64_t modulus) noexcept {
    const std::int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

}  // namespace

TimecodeLabel split_frame(std::int64_t frame, int nominal, bool drop_frame) noexcept {
    const std::int64_t n = nominal > 0 ? nominal : 1;
    std::int64_t f = 0;
    if (drop_frame) {
        // Drop two labels per minute except every tenth: 18 per ten-minute block.
        const std::int64_t day = n * 86400 - 2592;
        const std::int64_t block = n * 600 - 18;
        const std::int64_t minute = n * 60 - 2;
        f = non_negative_mod(frame, day);
        const std::int64_t blocks = f / block;
        const std::int64_t rest = f % block;
        f += 18 * blocks + (rest >= 3 ? 2 * ((rest - 2) / minute) : 0);
    } else {
        f = non_negative_mod(frame, n * 86400);
    }
    const std::int64_t secs = f / n;
    return {static_cast<int>(secs / 3600), static_cast<int>((secs / 60) % 60), static_cast<int>(secs % 60),
            static_cast<int>(f % n)};
}

std::optional<std::int64_t> frame_from_label(const TimecodeLabel& label, TimecodeFps fps) noexcept {
    const int nominal = nominal_rate(fps);
    if (label.frames < 0 || label.frames >= nominal || label.seconds < 0 || label.seconds > 59 ||
        label.minutes < 0 || label.minutes > 59 || label.hours < 0 || label.hours > 23) {
        return std::nullopt;
    }
    if (is_drop_frame(fps) && label.frames < 2 && label.seconds == 0 && label.minutes % 10 != 0) {
        return std::nullopt;
    }
    return label_count(label, fps);
}

std::int64_t label_count(const TimecodeLabel& label, TimecodeFps fps) noexcept {
    const std::int64_t m = std::int64_t{label.hours} * 60 + label.minutes;
    const std::int64_t s = m * 60 + label.seconds;
    std::int64_t count = s * nominal_rate(fps) + label.frames;
    if (is_drop_frame(fps)) count -= 2 * (m - m / 10);
    return count < 0 ? 0 : count;
}

std::string format_timecode_text(std::int64_t frame, int nominal, bool drop_frame) {
    const TimecodeLabel l = split_frame(frame, nominal, drop_frame);
    return fmt::format("{:02}:{:02}:{:02}{}{:02}", l.hours, l.minutes, l.seconds, drop_frame ? ';' : ':', l.frames);
}

std::int64_t saturating_frame(double value) noexcept {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (value < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::int64_t round_frame(double value) noexcept { return saturating_frame(std::round(value)); }

std::int64_t frames_at(double seconds, TimecodeFps fps) noexcept { return round_frame(seconds * exact_rate(fps)); }

}  // namespace tolvane::engine::timecode
