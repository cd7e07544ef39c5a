#pragma once
// The audio kind of a track (`AudioTrack`) and its parts: `EnvelopePoint`, `TrackMarker`,
// `SourceInfo` (analysis results) and the shared, read-only `WaveformPeaks`.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/duration.hpp"
#include "engine/eq.hpp"
#include "engine/fade_curve.hpp"
#include "engine/tracks/file_sums.hpp"

namespace tolvane::engine {

// A volume envelope point: position in seconds from the start of the file, level in dB.
struct EnvelopePoint {
    float position = 0.0f;
    float db = 0.0f;
    friend bool operator==(const EnvelopePoint&, const EnvelopePoint&) = default;
};

// A marker in the audio file. Ids are not checked for uniqueness; 0 means "no marker" wherever
// a field refers to one.
struct TrackMarker {
    std::int32_t id = 0;
    core::Duration position{};  // from the start of the file
    friend bool operator==(const TrackMarker&, const TrackMarker&) = default;
};

struct SourceInfo {
    double loudness = 0.0;                 // integrated, LUFS
    std::optional<double> truepeakdb{};      // dBTP; none when unknown
    std::string extension{};                 // as analysis reported it; never stored
    std::uint32_t channels = 0;
    std::uint32_t samplerate = 0;          // Hz
    std::uint32_t bitdepth = 0;
    std::string codec{};
    std::uint64_t filesize = 0;            // bytes
    std::uint64_t frames = 0;              // length in sample frames
    core::Duration soundstart{};             // where sound begins
    core::Duration soundend{};               // where sound ends
    std::optional<double> bpm{};             // only finite and > 0
    std::optional<std::string> key{};        // only non-empty
    friend bool operator==(const SourceInfo&, const SourceInfo&) = default;
};

// Analysis peaks of an audio file, shared read-only by tracks, overviews and waveform views.
struct WaveformPeaks {
    std::vector<float> peaks{};
    std::uint64_t frames_per_peak = 0;
    float level = 1.0f;  // factor applied to every peak
    std::uint32_t sample_rate = 0;
};

struct AudioTrack {
    std::string path{};
    std::string relpath{};  // relative to the project file's folder, "/" separated
    std::uint32_t checksum = 0;  // of the file's content; 0 when unknown
    std::string output{};      // id of the Output it plays on
    std::string outputname{};  // that output's name as last known
    double volume = 1.0;     // linear
    core::Duration start{};    // file position where playback starts
    core::Duration end{};      // file position where it ends; zero = end of file
    core::Duration fadein{};
    core::Duration fadeout{};
    FadeCurve fadeincurve = FadeCurve::Linear;
    FadeCurve fadeoutcurve = FadeCurve::Linear;
    std::int32_t syncmarker = 0;  // own marker put on a click beat; 0 for none
    std::string syncclick{};        // id of the click track to follow; empty for none
    std::uint32_t syncbeats = 4;
    std::int32_t syncoffset = 0;  // milliseconds
    std::vector<EnvelopePoint> envelope{};
    std::vector<TrackMarker> markers{};
    std::optional<SourceInfo> sourceinfo{};
    Equalizer eq{};

    // Memory only: never written to the project file, zero or absent after loading.
    std::shared_ptr<const WaveformPeaks> peaks{};
    std::uint64_t analysis_count = 0;           // analysis requests under way
    std::uint64_t new_file_analysis_count = 0;  // of those, started because `path` changed
    std::uint64_t changed_file_analysis_count = 0;  // of those, because the file's content changed
    std::uint8_t playback_state = 0;            // playback's own mark for this track
    std::uint8_t edit_state = 0;                // the track editor's own mark for this track
    // The file as it was when `sourceinfo` and `peaks` were found for it (none: not yet): the hint
    // that lets a play skip reading the whole file when nothing moved (engine/tracks/file_change.hpp).
    std::optional<Fingerprint> analysed_as{};

    // Peaks compare by identity: a copy shares them.
    friend bool operator==(const AudioTrack&, const AudioTrack&) = default;
};

}  // namespace tolvane::engine
