#pragma once
// The records of a project file as read, before they become the show model: a track's source
// information and control command, and the device records that keep their settings as text
// until the conversions turn them into model devices.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/duration.hpp"
#include "engine/eq.hpp"
#include "engine/fade_curve.hpp"
#include "engine/tracks/track.hpp"

namespace tolvane::engine::project {

struct SourceInfoRaw {
    double loudness = 0.0;
    std::optional<double> truepeakdb;
    double truepeak = 0.0;  // linear
    std::uint32_t channels = 0;
    std::uint32_t samplerate = 0;
    std::uint32_t bitdepth = 0;
    std::string codec;
    std::uint64_t filesize = 0;
    std::uint64_t frames = 0;
    core::Duration soundstart;
    core::Duration soundend;
    std::optional<double> bpm;
    std::optional<std::string> key;
};

// A control track's command as its attributes store it, parsed once the track is read.
struct StoredCommandText {
    std::string cmd_family, cmd_type, cmd_value, cmd_value2;
    core::Duration cmd_duration;
};

struct MidiDeviceRaw {
    std::string id, name, kind, input, output, host, port;
    bool listen = false;
};

struct TimecodeSourceRaw {
    std::string id, name, fps, kind, host, device, output, channel, control;
    core::Duration freewheel = core::Duration::from_secs(1);
    bool artnet = false;
    std::string artnetiface, midi;
};

struct ControlDeviceRaw {
    std::string id, name, type, ip, user, pass, port, midi_transport, osc_transport, preset, preset_file;
};

}  // namespace tolvane::engine::project
