#pragma once
// Frame rates of timecode sources and the one split of a frame count into its label
// (hours, minutes, seconds, frames) that the text form, LTC, Art-Net and MIDI timecode share.
//
// Frame counts are signed 64-bit counts at the source's exact rate. Labels wrap at 24 hours and,
// at 29.97 drop-frame, skip frames 0 and 1 of every minute not divisible by ten.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/devices.hpp"

namespace tolvane::engine::timecode {

// The model's frame-rate code (index 0..3 for 24, 25, 29.97 drop-frame, 30).
using TimecodeFps = FrameRate;

constexpr int fps_index(TimecodeFps fps) noexcept { return static_cast<int>(fps); }
// 24, 25, 30000/1001 or 30.
constexpr double exact_rate(TimecodeFps fps) noexcept {
    switch (fps) {
        case TimecodeFps::Fps24: return 24.0;
        case TimecodeFps::Fps25: return 25.0;
        case TimecodeFps::Fps2997Df: return 30000.0 / 1001.0;
        case TimecodeFps::Fps30: return 30.0;
    }
    return 25.0;
}
// 24, 25, 30, 30: the frames of one labelled second.
constexpr int nominal_rate(TimecodeFps fps) noexcept {
    return fps == TimecodeFps::Fps24 ? 24 : fps == TimecodeFps::Fps25 ? 25 : 30;
}
constexpr bool is_drop_frame(TimecodeFps fps) noexcept { return fps == TimecodeFps::Fps2997Df; }
// 2073600, 2160000, 2589408, 2592000.
constexpr std::int64_t frames_per_day(TimecodeFps fps) noexcept {
    return is_drop_frame(fps) ? 2589408 : std::int64_t{nominal_rate(fps)} * 86400;
}
// The code read from a byte (Art-Net Type), none above 3.
constexpr std::optional<TimecodeFps> fps_from_index(unsigned index) noexcept {
    if (index > 3) return std::nullopt;
    return static_cast<TimecodeFps>(index);
}

struct TimecodeLabel {
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
    friend bool operator==(const TimecodeLabel&, const TimecodeLabel&) = default;
};

// The label of a frame count at a nominal rate, drop-frame counting when asked; the count wraps
// at 24 hours (−1 is the day's last frame).
TimecodeLabel split_frame(std::int64_t frame, int nominal, bool drop_frame) noexcept;
inline TimecodeLabel split_frame(std::int64_t frame, TimecodeFps fps) noexcept {
    return split_frame(frame, nominal_rate(fps), is_drop_frame(fps));
}

// The frame count of a label at a rate, unchecked: n × S + F, less two per minute not divisible
// by ten at drop-frame; never below 0.
std::int64_t label_count(const TimecodeLabel& label, TimecodeFps fps) noexcept;
// The frame count of a label, or none when the label does not exist at that rate (frames at or
// above the nominal rate, seconds or minutes above 59, hours above 23, or a drop-frame label that
// drop-frame counting skips).
std::optional<std::int64_t> frame_from_label(const TimecodeLabel& label, TimecodeFps fps) noexcept;

// "HH:MM:SS:FF", or "HH:MM:SS;FF" with drop-frame.
std::string format_timecode_text(std::int64_t frame, int nominal, bool drop_frame);

// A double as a frame count: NaN gives 0, values beyond the range saturate.
std::int64_t saturating_frame(double value) noexcept;
// Rounded to the nearest integer, halves away from zero, then saturated.
std::int64_t round_frame(double value) noexcept;
// Seconds × exact rate, rounded half away from zero (start positions, trigger frames).
std::int64_t frames_at(double seconds, TimecodeFps fps) noexcept;

}  // namespace tolvane::engine::timecode
