#pragma once
// Synthesis of the two sounds of a click track (the normal beat and the louder bar accent), once
// per track at the output's rate; the feeder copies them into the track's ring beat by beat.
#include <cstdint>
#include <vector>

#include "engine/tracks/click_track.hpp"

namespace tolvane::engine::playback {

using engine::ClickSound;

// One mono click: `accent` picks the accent sound and `accent_pitch`, otherwise `pitch` (a pitch
// that is not above 0 means the preset's default; only Beep and Wood use it).
std::vector<float> synthesize_click(ClickSound preset, double pitch, double accent_pitch, bool accent,
                                    std::uint32_t sample_rate);

}  // namespace tolvane::engine::playback
