#pragma once
// The records of a project file as read, before they become the show model: the four stored
// track kinds with their audio details, and the device records that keep their settings as text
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

// Envelope points and markers are read straight into the model's records (a marker id keeps
// the 32 bits of its stored unsigned number).
struct EnvelopeRaw {
    std::vector<EnvelopePoint> point;
};
struct MarkersRaw {
    std::vector<TrackMarker> marker;
};

// The values below are those of absent attributes.
struct AudioTrackRaw {
    std::string id, name;
    Trigger trigger = Trigger::AfterPreviousWithDelay;
    core::Duration delay;
    std::uint32_t marker = 0;
    std::uint32_t checksum = 0;
    std::string path, relpath, output, outputname;
    double volume = 1.0;
    core::Duration start, end, fadein, fadeout;
    FadeCurve fadeincurve = FadeCurve::EqualPower;
    FadeCurve fadeoutcurve = FadeCurve::EqualPower;
    std::uint32_t syncmarker = 0;
    std::string syncclick;
    std::uint32_t syncbeats = 4;
    std::int32_t syncoffset = 0;
    std::vector<TrackTag> tags;
    EnvelopeRaw envelope;
    MarkersRaw markers;
    std::optional<SourceInfoRaw> sourceinfo;  // the first of the run; the others are read and dropped
    Equalizer eq;
};

struct ControlTrackRaw {
    std::string id, name;
    Trigger trigger = Trigger::AfterPreviousWithDelay;
    core::Duration delay;
    std::uint32_t marker = 0;
    std::string device;
    std::string cmd_family, cmd_type, cmd_value, cmd_value2;
    core::Duration cmd_duration;
    std::vector<TrackTag> tags;
    bool autoname = false;
};

struct GoTrackRaw {
    std::string id, name;
    Trigger trigger = Trigger::AfterPreviousWithDelay;
    core::Duration delay;
    std::uint32_t marker = 0;
    GoAction mode = GoAction::SelectCue;  // required in the file
    std::string target;
    core::Duration fadeoverride;
    FadeCurve fadecurve = FadeCurve::EqualPower;
    core::Duration startoverride;
    std::vector<TrackTag> tags;
    bool autoname = false;
};

struct ClickTrackRaw {
    std::string id, name;
    Trigger trigger = Trigger::AfterPreviousWithDelay;
    core::Duration delay;
    std::uint32_t marker = 0;
    std::string output, outputname;
    double volume = 0.0;  // required in the file
    double bpm = 0.0;     // required in the file
    core::Duration length;  // required in the file
    std::uint32_t beats = 0;
    std::uint32_t endmarker = 0;
    std::uint32_t beatsperbar = 0;
    ClickSound preset = ClickSound::Beep;
    double pitch = 0.0;
    double accentpitch = 0.0;
    std::vector<TrackTag> tags;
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
