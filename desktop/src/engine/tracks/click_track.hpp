#pragma once
// The click kind of a track (`ClickTrack`) and its sounds (`ClickSound`).
#include <cstdint>
#include <string>

#include "core/duration.hpp"

namespace tolvane::engine {

enum class ClickSound : std::uint8_t { Beep = 0, Wood = 1, Tick = 2, FullRange = 3 };

struct ClickTrack {
    std::string output{};      // id of the Output the clicks play on
    std::string outputname{};  // that output's name as last known
    double volume = 0.5;     // linear
    double bpm = 120.0;      // timing limits it to 20..400, NaN counts as 120
    core::Duration length = core::Duration::from_secs(10);  // play length when beats is 0
    std::uint32_t beats = 0;       // beats to play; 0 = `length` applies
    std::int32_t endmarker = 0;    // marker id at which the click stops; 0 for none
    std::uint32_t beatsperbar = 4; // bar = beat period x max(1, beatsperbar)
    ClickSound preset = ClickSound::Beep;
    double pitch = 0.0;
    double accentpitch = 0.0;

    std::uint8_t playback_state = 0;  // memory only; playback's own mark
    friend bool operator==(const ClickTrack&, const ClickTrack&) = default;
};

}  // namespace tolvane::engine
