/*
 * Converts a frame count into hours, minutes, seconds and frames, and into text, wrapping at 24
 * hours so that a negative count lands at the end of the day.
 */
#include "core/timecode_label.hpp"

#include <fmt/format.h>

namespace core {
namespace {

std::int64_t non_negative_mod(std::int64_t value, std::int64_t modulus) noexcept {
    const std::int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

}  // namespace

TimecodeLabel split_timecode_frame(std::int64_t frame, int nominal, bool drop_frame) noexcept {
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
        // Adds back the labels dropped so far. At nominal 30, frame 1799 gains nothing and reads
        // 00:00:59;29, frame 1800 gains 2 and reads 00:01:00;02, and frame 17982 starts the second
        // block, gains 18 and reads 00:10:00;00.
        f += 18 * blocks + (rest >= 3 ? 2 * ((rest - 2) / minute) : 0);
    } else {
        f = non_negative_mod(frame, n * 86400);
    }
    const std::int64_t secs = f / n;
    return {static_cast<int>(secs / 3600), static_cast<int>((secs / 60) % 60), static_cast<int>(secs % 60),
            static_cast<int>(f % n)};
}

std::string timecode_text(std::int64_t frame, int nominal, bool drop_frame) {
    const TimecodeLabel l = split_timecode_frame(frame, nominal, drop_frame);
    return fmt::format("{:02}:{:02}:{:02}{}{:02}", l.hours, l.minutes, l.seconds, drop_frame ? ';' : ':', l.frames);
}

}  // namespace core
