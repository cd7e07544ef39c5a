#pragma once
// `Cue`: one entry of the cue list with its ordered tracks. The records of the show model:
//   engine/cue.hpp              Cue
//   engine/tracks/track.hpp     Track, TrackKind, Trigger, TrackTag
//   engine/tracks/*_track.hpp   AudioTrack (EnvelopePoint, TrackMarker, SourceInfo,
//                               WaveformPeaks), ControlTrack, GoTrack (GoAction),
//                               ClickTrack (ClickSound)
//   engine/control_command.hpp  ControlCommand, MidiCommand, ControlAction, SqCommand, ...
//   engine/eq.hpp               Equalizer, Band, BandType, CutKind, EqChain
//   engine/output.hpp           Output, OutputLayout, Group, Tag
//   engine/devices.hpp          ControlDevice, ConsoleModel, MidiDevice, TimecodeSource
//   engine/fade_curve.hpp       FadeCurve
#include <cstdint>
#include <string>
#include <vector>

#include "core/duration.hpp"
#include "engine/tracks/track.hpp"

namespace tolvane::engine {

struct Cue {
    std::string id{};
    std::string name{};
    std::uint32_t number = 0;
    bool loop = false;
    core::Duration loopcrossfade{};  // zero for none
    bool loopcrossfadeout = false;
    core::Duration trackcrossfade{};  // between chained audio tracks; zero for none
    bool randomize = false;         // shuffle the tracks when the cue plays from its start
    bool shuffleafterplay = false;
    bool locked = false;
    bool pinned = false;
    bool autostart = false;
    std::string text{};   // cue-text markup
    std::string group{};  // Group id; empty for none
    core::Duration starttime{};  // autostart window
    core::Duration endtime{};
    bool autostop = false;
    bool autorearm = false;
    std::string tcrunsource{};  // timecode source run while the cue plays; empty for none
    core::Duration tcrunstart{};
    core::Duration tcpreroll{};  // with a run source, the track timeline starts here
    std::string tctriggersource{};
    core::Duration tctriggertime{};
    std::vector<Track> tracks{};
    bool finished = false;

    // Memory only: never written to the project file, zero or false after loading.
    std::uint64_t analysis_count = 0;     // analysis requests under way for its tracks
    bool autoplay_ran = false;            // autoplay started it in the current window
    bool autoplay_window_active = false;  // the window of the current run was seen open

    friend bool operator==(const Cue&, const Cue&) = default;
};

}  // namespace tolvane::engine
