#pragma once
// MIDI timecode messages of a frame count: the full frame and the eight quarter-frame pieces.
#include <array>
#include <cstdint>

#include "engine/timecode/timecode_fps.hpp"

namespace tolvane::engine::timecode {

// F0 7F 7F 01 01 (rate << 5 | hours) minutes seconds frames F7, for all devices.
std::array<std::uint8_t, 10> mtc_full_frame(std::int64_t frame, TimecodeFps fps) noexcept;
// F1 (piece << 4 | nibble): quarter frame q carries piece q mod 8 of the label of the even frame
// 2 × floor(q / 8) at which its cycle began.
std::array<std::uint8_t, 2> mtc_quarter_frame(std::int64_t quarter, TimecodeFps fps) noexcept;

}  // namespace tolvane::engine::timecode
