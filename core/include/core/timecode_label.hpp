#pragma once
// A timecode frame count as its label (hours, minutes, seconds, frames) and as text. The desk's
// timecode sources and the web remote's monitor show the same texts, so both split counts here.
//
// Counts are signed 64-bit frame counts at the source's exact rate. Labels wrap at 24 hours and,
// with drop-frame counting, skip labels 0 and 1 of every minute not divisible by ten.
#include <cstdint>
#include <string>

namespace core {

struct TimecodeLabel {
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
    friend bool operator==(const TimecodeLabel&, const TimecodeLabel&) = default;
};

// The label of a frame count at `nominal` whole frames per second; the count wraps at 24 hours (−1
// is the day's last frame). A nominal rate below 1 counts as 1.
TimecodeLabel split_timecode_frame(std::int64_t frame, int nominal, bool drop_frame) noexcept;

// "HH:MM:SS:FF", or "HH:MM:SS;FF" with drop-frame.
std::string timecode_text(std::int64_t frame, int nominal, bool drop_frame);

}  // namespace core
