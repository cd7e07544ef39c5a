#pragma once
// Opening a track's audio before it is handed to a multiplex: the file opened and positioned at
// the track's first sample (or a click generator built), a rate converter when the file's rate
// differs from the output's, a ring sized to the decode-ahead time, and the first half second
// already in it. Blocking work: it runs on a blocking worker.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/duration.hpp"
#include "engine/playback/click_sound.hpp"
#include "engine/playback/feeder.hpp"
#include "engine/playback/sample_ring.hpp"
#include "engine/playback/track_start.hpp"

namespace tolvane::engine::playback {

inline constexpr std::string_view track_open_log_target = "Tolvane::engine::playback::track_open";

struct ClickParameters {
    core::Duration length;  // used when `beats` is 0
    double tempo = 120.0;
    double pitch = 0.0;
    double accent_pitch = 0.0;
    std::uint32_t beats = 0;
    std::uint32_t beats_per_bar = 0;
    ClickSound preset = ClickSound::Beep;
};

// What the blocking job gets: copies, never the TrackState itself.
struct TrackFileOpenJob {
    std::string path;
    std::optional<ClickParameters> click;
    core::Duration decode_ahead;
    std::string track_id;
    std::uint64_t first_sample = 0;  // at the output rate
    std::uint64_t end_sample = 0;    // where the track ends on the file's timeline, at the output rate; 0: unknown
    std::uint32_t sample_rate = 0;   // the output's
    FileRecord recorded;             // what the track's analysis recorded of the file
};

struct OpenedTrack {
    std::unique_ptr<TrackFeeder> feeder;
    std::shared_ptr<SampleRing> ring;
    std::uint64_t channels = 1;
};

// None when the track cannot play (logged).
std::optional<OpenedTrack> open_track_file_task(const TrackFileOpenJob& job);

// The ring's capacity request: decode-ahead (0.6 s to 30 s) at the output rate, times channels.
std::uint64_t track_ring_request(const core::Duration& decode_ahead, std::uint32_t sample_rate, std::uint64_t channels);

// The PreparedTrack of an opened track: no stop fade yet, a 256-frame stop fade length, and the
// volume the track starts at (output x linked output x track volume, read now). Its feeder tells
// `state` when the file gives out before the track's end (TrackState::source_cut).
PreparedTrack prepared_track(std::shared_ptr<TrackState> state, OpenedTrack opened);

}  // namespace tolvane::engine::playback
