#pragma once
// Handing a prepared track to a multiplex: the feeder job goes to the feeder thread first, so the
// ring starts filling, then the track's player goes to the mixer in an AddTrack command.
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/playback/audio_feeder_link.hpp"
#include "engine/playback/audio_multiplex.hpp"
#include "engine/playback/track_player.hpp"

namespace tolvane::engine::playback {

// What opening a track produces (its file open task) and start_track_on_multiplex consumes.
struct PreparedTrack {
    std::optional<std::uint64_t> stop_fade_remaining;
    std::shared_ptr<TrackState> track_state;
    std::shared_ptr<SampleRing> ring;
    std::uint64_t channel_count = 1;
    std::uint64_t stop_fade_length = 256;
    double current_volume = 1.0;  // output x linked x track volume when the file opened
    std::unique_ptr<FeederJob> feeder;
};

// The player a prepared track starts with: a fresh EQ runtime with the track's chain installed
// at `sample_rate` (so a non-flat EQ fades in over its first 2048 frames).
std::unique_ptr<TrackPlayer> new_track_player(PreparedTrack& prepared, std::uint32_t sample_rate);

// Failures show only as the TrackState's `finished` flag and the log.
void start_track_on_multiplex(const AudioMultiplex& multiplex, PreparedTrack prepared);

}  // namespace tolvane::engine::playback
