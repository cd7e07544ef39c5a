#pragma once
// TrackState: the shared record of one scheduled track on one multiplex, shared by the playback
// manager, the live edits and the mixer. Sample values are frames at the multiplex's rate;
// positions are frames on the file's timeline. Fields marked live are written by other threads
// while the track plays and are read by the mixer once per block.
//
// new_track_state turns a track's settings into those frames; start_track_on_multiplex hands a
// prepared track to a multiplex (the feeder job first, then the mixer).
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "engine/eq.hpp"
#include "engine/fade_curve.hpp"
#include "engine/output.hpp"
#include "engine/playback/live_slot.hpp"
#include "engine/tracks/audio_track.hpp"

namespace tolvane::engine::playback {

using Envelope = std::vector<EnvelopePoint>;

struct TrackState {
    std::string track_id;
    std::string output_id;
    std::optional<std::string> linked_output_id;
    std::uint64_t id = 0;
    std::uint64_t start_at = 0;
    std::atomic<std::uint64_t> position{0};
    std::uint64_t length = 0;
    std::uint64_t fade_in = 0;
    std::uint64_t fade_out = 0;
    std::uint64_t start_point = 0;
    std::uint64_t fade_in_from = 0;
    std::uint64_t end_point = 0;
    std::uint64_t first_sample = 0;
    std::uint64_t channel_offset = 0;
    std::atomic<std::uint64_t> stop_fade_length{0};
    std::atomic<double> volume{1.0};                // live
    std::atomic<double> output_volume{1.0};         // live
    std::atomic<double> linked_output_volume{1.0};  // live
    LiveSlot<Envelope> envelope;  // live, replaced whole
    LiveSlot<Equalizer> eq;       // live, replaced whole
    std::atomic<std::shared_ptr<TrackState>> twin;
    std::uint32_t sample_rate = 0;
    std::uint8_t output_mode = 0;  // 0 Stereo, 1 Mono
    FadeCurve fade_in_curve = FadeCurve::EqualPower;
    FadeCurve fade_out_curve = FadeCurve::EqualPower;
    std::atomic<std::uint8_t> finished{0};
    std::atomic<std::uint8_t> stopping{0};
    std::atomic<std::uint8_t> standby{0};  // live
    // Set by the feeder when its file ended before the track's end as it played (SourceCut); the
    // cue manager tells the operator once and marks it told.
    std::atomic<std::uint8_t> source_cut{0};
};

enum class SourceCut : std::uint8_t {
    None = 0,
    Shortened = 1,   // the file was overwritten or truncated while it played
    Unreadable = 2,  // a read of the file failed mid-way
    Told = 3,
};

// Seconds and nanoseconds times rate, in double, to u64: truncated, saturating at the top, 0 for
// negative or undefined values.
std::uint64_t duration_to_samples(const core::Duration& d, std::uint32_t sample_rate) noexcept;
std::uint64_t seconds_to_samples(double seconds, std::uint32_t sample_rate) noexcept;

// Drops points whose position or level is not finite and sorts the rest by position (stable,
// in total order: -0 before +0).
std::vector<EnvelopePoint> sanitize_envelope_points(std::vector<EnvelopePoint> points);
// The list as an envelope value: shared unchanged when it is clean (finite, positions never
// decreasing), else a cleaned copy.
std::shared_ptr<const Envelope> envelope_from_points(std::shared_ptr<const Envelope> points);

struct ClickLength {
    core::Duration length;  // used when beats is 0
    double tempo = 120.0;   // beats per minute
    std::uint32_t beats = 0;
};

struct NewTrackStateInputs {
    std::uint32_t sample_rate = 0;
    std::string track_id;
    const AudioTrack* audio = nullptr;  // for a click track, a record of the caller's making without source info
    std::optional<ClickLength> click;
    core::Duration start_time;
    double start_fraction = 0.0;
    const Output* output = nullptr;
    std::optional<std::pair<std::string, double>> linked;
    std::optional<std::pair<core::Duration, FadeCurve>> fade_override;
};

struct NewTrackState {
    std::shared_ptr<TrackState> state;
    std::uint64_t first_sample = 0;
};

// None (logged) when an audio track has no usable source information.
std::optional<NewTrackState> new_track_state(const NewTrackStateInputs& in);

}  // namespace tolvane::engine::playback
