/*
 * Turns a track's settings in seconds into a shared TrackState in frames, and cleans the envelopes
 * that go into such states. new_track_state converts the times first, then needs a length, since
 * the end point, start fraction and first sample depend on it. Without a length it gives up before
 * an id is drawn. The envelope and EQ are stored as fresh shared objects, separate from the
 * AudioTrack they came from.
 */
#include "engine/playback/track_state.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include "core/log.hpp"

namespace tolvane::engine::playback {
namespace {

constexpr std::string_view track_state_log_target = "Tolvane::engine::playback";

// Only uniqueness matters, so new_track_state draws from it with relaxed ordering.
std::atomic<std::uint64_t> next_track_state_id{1};

}  // namespace

std::uint64_t seconds_to_samples(double seconds, std::uint32_t sample_rate) noexcept {
    const double v = seconds * static_cast<double>(sample_rate);
    // Negated so that NaN, which fails any comparison, also ends here; converting it to an integer
    // would be undefined.
    if (!(v > 0.0)) return 0;
    // The bound is 2^64, as the largest 64-bit integer has no exact double; converting a value at
    // or above it would be undefined.
    if (v >= 18446744073709551616.0) return ~std::uint64_t{0};
    return static_cast<std::uint64_t>(v);
}

std::uint64_t duration_to_samples(const core::Duration& d, std::uint32_t sample_rate) noexcept {
    return seconds_to_samples(static_cast<double>(d.secs) + static_cast<double>(d.nanos) / 1e9, sample_rate);
}

std::vector<EnvelopePoint> sanitize_envelope_points(std::vector<EnvelopePoint> points) {
    std::erase_if(points, [](const EnvelopePoint& p) { return !std::isfinite(p.position) || !std::isfinite(p.db); });
    std::stable_sort(points.begin(), points.end(), [](const EnvelopePoint& a, const EnvelopePoint& b) {
        return std::strong_order(a.position, b.position) < 0;
    });
    return points;
}

// The result is never null: a missing list becomes an empty envelope.
std::shared_ptr<const Envelope> envelope_from_points(std::shared_ptr<const Envelope> points) {
    if (!points) return std::make_shared<const Envelope>();
    bool clean = true;
    for (std::size_t i = 0; i < points->size() && clean; ++i) {
        const EnvelopePoint& p = (*points)[i];
        // Compares with the same total order as the sort, so +0 followed by -0 counts as unsorted
        // and goes through the cleaning copy.
        clean = std::isfinite(p.position) && std::isfinite(p.db) &&
                (i == 0 || std::strong_order((*points)[i - 1].position, p.position) <= 0);
    }
    if (clean) return points;
    return std::make_shared<const Envelope>(sanitize_envelope_points(*points));
}

namespace {

// A click with beats lasts one beat in nanoseconds times the count: at tempo 120, 8 beats are 8 x
// 500,000,000 ns, giving 4.0 s. An audio track needs a nonzero frame count and rate, else there is
// no length.
std::optional<double> length_seconds(const NewTrackStateInputs& in) {
    if (in.click) {
        if (in.click->beats == 0) return in.click->length.as_secs_f64();
        double tempo = in.click->tempo;
        // NaN is replaced before clamping because std::max and std::min would pass it through
        // here.
        tempo = std::isnan(tempo) ? 120.0 : std::min(std::max(tempo, 20.0), 400.0);
        const core::Duration beat = core::Duration::from_secs_f64(60.0 / tempo);
        __extension__ typedef unsigned __int128 u128;
        const u128 total = static_cast<u128>(beat.as_nanos_saturating()) * in.click->beats;
        const auto secs = static_cast<std::uint64_t>(total / 1'000'000'000u);
        const auto nanos = static_cast<std::uint32_t>(total % 1'000'000'000u);
        return static_cast<double>(nanos) / 1e9 + static_cast<double>(secs);
    }
    const auto& info = in.audio->sourceinfo;
    if (!info || info->samplerate == 0 || info->frames == 0) return std::nullopt;
    return static_cast<double>(info->frames) / static_cast<double>(info->samplerate);
}

}  // namespace

// The audio and output pointers must be set, for a click too, as both are dereferenced unchecked.
std::optional<NewTrackState> new_track_state(const NewTrackStateInputs& in) {
    const std::uint32_t rate = in.sample_rate;
    const AudioTrack& audio = *in.audio;
    auto state = std::make_shared<TrackState>();
    state->track_id = in.track_id;
    state->start_at = duration_to_samples(in.start_time, rate);
    state->start_point = duration_to_samples(audio.start, rate);
    state->end_point = duration_to_samples(audio.end, rate);
    state->fade_out = duration_to_samples(audio.fadeout, rate);
    state->fade_in = duration_to_samples(in.fade_override ? in.fade_override->first : audio.fadein, rate);

    const auto seconds = length_seconds(in);
    if (!seconds) {
        TLOG_ERROR(track_state_log_target, "No valid source info for track: {}", in.track_id);
        return std::nullopt;
    }
    state->length = seconds_to_samples(*seconds, rate);

    // An end point of 0 means the track plays to its full length.
    const std::uint64_t effective_end = state->end_point != 0 ? state->end_point : state->length;
    std::uint64_t first = state->start_point;
    if (in.start_fraction > 0.0 && effective_end > state->start_point) {
        const double span = static_cast<double>(effective_end - state->start_point);
        // Rate 1 reuses the truncating, saturating conversion on a frame count. With start point
        // 48000, end 144000 and fraction 0.25, the first sample is 48000 + 24000 = 72000; a
        // fraction of 1 or more lands on the end.
        first = state->start_point + seconds_to_samples(span * std::min(in.start_fraction, 1.0), 1);
    }
    state->first_sample = first;
    // An override fade begins where playback begins; the track's own fade stays anchored to its
    // start point, even when a fraction moves the first sample past it.
    state->fade_in_from = in.fade_override ? first : state->start_point;
    state->fade_in_curve = in.fade_override ? in.fade_override->second : audio.fadeincurve;
    state->fade_out_curve = audio.fadeoutcurve;
    state->id = next_track_state_id.fetch_add(1, std::memory_order_relaxed);

    if (in.linked) {
        state->linked_output_id = in.linked->first;
        state->linked_output_volume.store(in.linked->second, std::memory_order_relaxed);
    }
    const Output& output = *in.output;
    state->output_id = output.id;
    state->output_volume.store(output.volume, std::memory_order_relaxed);
    state->output_mode = static_cast<std::uint8_t>(output.mix);
    state->channel_offset = output.offset > 0 ? static_cast<std::uint64_t>(output.offset) : 0;
    state->volume.store(audio.volume, std::memory_order_relaxed);

    state->envelope.store(std::make_shared<const Envelope>(sanitize_envelope_points(audio.envelope)));
    state->eq.store(std::make_shared<const Equalizer>(audio.eq));
    state->position.store(first, std::memory_order_relaxed);
    state->sample_rate = rate;
    return NewTrackState{std::move(state), first};
}

}  // namespace tolvane::engine::playback
