#pragma once
// TrackPlayer: the mixer's own record of one track on one multiplex. Built when the track is
// handed over, owned by the mixer from the AddTrack command until it is retired.
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/fade_curve.hpp"
#include "engine/playback/eq_runtime.hpp"
#include "engine/playback/sample_ring.hpp"
#include "engine/playback/track_state.hpp"

namespace tolvane::engine::playback {

struct TrackPlayer {
    std::optional<std::uint64_t> stop_fade_remaining;
    EqRuntime eq_runtime;
    std::shared_ptr<TrackState> track_state;
    std::shared_ptr<SampleRing> ring;
    LiveSlot<Equalizer>::Taken applied_eq;  // what the EQ runtime was built from
    LiveSlot<Envelope>::Taken applied_envelope;
    std::uint64_t channel_count = 1;
    std::uint64_t owed_samples = 0;
    std::uint64_t stop_fade_length = 256;
    double current_volume = 1.0;
    FadeCurve stop_fade_curve = FadeCurve::EqualPower;
};

}  // namespace tolvane::engine::playback
