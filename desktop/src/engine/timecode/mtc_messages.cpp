/*
 * Splits a frame count into its label and packs that into MIDI timecode bytes, either whole or as
 * one of eight numbered nibbles.
 */
#include "engine/timecode/mtc_messages.hpp"

namespace tolvane::engine::timecode {
namespace {

// Rounds toward minus infinity, which keeps the piece number within 0..7 before frame 0: quarter
// -1 is piece 7 of cycle -1, not piece -1 of cycle 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::array<std::uint8_t, 10> mtc_full_frame(std::int64_t frame, TimecodeFps fps) noexcept {
    const TimecodeLabel l = split_frame(frame, fps);
    return {0xF0, 0x7F, 0x7F, 0x01, 0x01, static_cast<std::uint8_t>((fps_index(fps) << 5) | l.hours),
            static_cast<std::uint8_t>(l.minutes), static_cast<std::uint8_t>(l.seconds),
            static_cast<std::uint8_t>(l.frames), 0xF7};
}

std::array<std::uint8_t, 2> mtc_quarter_frame(std::int64_t quarter, TimecodeFps fps) noexcept {
    const std::int64_t cycle = floor_div(quarter, 8);
    const int piece = static_cast<int>(quarter - cycle * 8);
    // The pieces of one cycle must describe the same label, so quarters 8 to 15 all use frame 2.
    const TimecodeLabel l = split_frame(2 * cycle, fps);
    int nibble = 0;
    switch (piece) {
        case 0: nibble = l.frames & 0x0F; break;
        case 1: nibble = l.frames >> 4; break;
        case 2: nibble = l.seconds & 0x0F; break;
        case 3: nibble = l.seconds >> 4; break;
        case 4: nibble = l.minutes & 0x0F; break;
        case 5: nibble = l.minutes >> 4; break;
        case 6: nibble = l.hours & 0x0F; break;
        // The last piece shares its nibble with the rate: hours 23 at rate index 3 give 1 | 6 = 7.
        default: nibble = (l.hours >> 4) | (fps_index(fps) << 1); break;
    }
    return {0xF1, static_cast<std::uint8_t>((piece << 4) | nibble)};
}

}  // namespace tolvane::engine::timecode
