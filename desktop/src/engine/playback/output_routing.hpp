#pragma once
// Where a track plays when its cue is played: its own output's device when that is open and
// alive, else its output's backup standing in for it; and, when both devices are live and
// distinct, a backup twin that the play starts as a hot spare. One level of backup only.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/output.hpp"
#include "engine/playback/playback_manager.hpp"
#include "engine/playback/playback_services.hpp"

namespace tolvane::engine::playback {

struct TrackRoute {
    Output output;            // plays the track
    std::string device_key;   // of `output`
    std::optional<std::pair<Output, std::string>> twin;  // backup output and its device key
    std::uint32_t twin_sample_rate = 0;
    std::optional<std::pair<std::string, double>> stands_in_for;  // replaced output's id and volume
    std::uint32_t sample_rate = 0;
};

// The first output with this id.
std::optional<Output> find_output_by_id(const PlaybackStore& store, std::string id);
// The output's device key when its multiplex is open and alive.
std::optional<std::string> live_device_key(const PlaybackManager& manager, const Output& output);
// The output id an audio or click track plays on; empty for other tracks.
const std::string& track_output_id(const Track& track);

std::optional<TrackRoute> route_track_to_output(const Track& track, const PlaybackManager& manager,
                                                const PlaybackStore& store);

}  // namespace tolvane::engine::playback
