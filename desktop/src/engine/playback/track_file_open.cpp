#include "engine/playback/track_file_open.hpp"

#include <algorithm>
#include <cmath>

#include "core/log.hpp"
#include "engine/playback/track_state.hpp"

namespace tolvane::engine::playback {
namespace {

ClickSource new_click_source(const ClickParameters& click, std::uint32_t rate) {
    const double tempo = std::isnan(click.tempo) ? 120.0 : std::clamp(click.tempo, 20.0, 400.0);
    core::Duration length = click.length;
    if (click.beats > 0) {
        const auto beat_nanos = static_cast<std::uint64_t>(std::llround(60.0 / tempo * 1e9));
        length = core::Duration::from_nanos(beat_nanos * click.beats);
    }
    ClickSource source;
    source.normal_click = synthesize_click(click.preset, click.pitch, click.accent_pitch, false, rate);
    source.accent_click = synthesize_click(click.preset, click.pitch, click.accent_pitch, true, rate);
    source.samples_per_beat = static_cast<double>(rate) * 60.0 / tempo;
    source.total = duration_to_samples(length, rate);
    source.beats_per_bar = click.preset == ClickSound::FullRange ? 0 : click.beats_per_bar;
    return source;
}

}  // namespace

std::uint64_t track_ring_request(const core::Duration& decode_ahead, std::uint32_t sample_rate, std::uint64_t channels) {
    const double seconds = std::clamp(decode_ahead.as_secs_f64(), 0.6, 30.0);
    return seconds_to_samples(seconds, sample_rate) * channels;
}

std::optional<OpenedTrack> open_track_file_task(const TrackFileOpenJob& job) {
    const std::uint32_t rate = job.sample_rate;
    const double start_seconds = static_cast<double>(job.first_sample) / rate;
    std::optional<Resampler> resampler;
    std::uint64_t channels = 1;
    FeedSource source;
    std::optional<std::uint64_t> frames_wanted;
    std::optional<Fingerprint> opened_as;
    if (job.click) {
        ClickSource click = new_click_source(*job.click, rate);
        if (job.first_sample != 0) {
            click.position = std::min(seconds_to_samples(start_seconds, rate), click.total);
        }
        source = std::move(click);
    } else {
        auto reader = open_audio_reader(job.path);
        if (!reader) {
            TLOG_ERROR(track_open_log_target, "failed to open audio file", core::log::kv("path", job.path),
                       core::log::kv("err", audio_reader_error_text(reader.error())));
            return std::nullopt;
        }
        // ADPCM goes through the re-open inside the seek; a time seek that fails falls back to it.
        if (job.first_sample != 0 && !seek_audio_reader(*reader, start_seconds)) {
            TLOG_ERROR(track_open_log_target, "failed to seek audio file", core::log::kv("path", job.path));
            return std::nullopt;
        }
        if (reader->sample_rate != rate) {
            auto created = create_resampler(reader->channels, reader->sample_rate, rate);
            if (!created) {
                TLOG_ERROR(track_open_log_target, "failed to create resampler", core::log::kv("path", job.path),
                           core::log::kv("err", created.error()));
                return std::nullopt;
            }
            resampler = std::move(*created);
        }
        channels = std::max<std::uint32_t>(reader->channels, 1);
        // What the end of the file is judged by: the frames of it the track plays from here, as
        // far as the file declared them, and the file as it is now.
        const auto from = static_cast<std::uint64_t>(start_seconds * reader->sample_rate);
        std::optional<std::uint64_t> end = audio_reader_frame_count(*reader);
        if (job.end_sample != 0) {
            const auto track_end =
                static_cast<std::uint64_t>(static_cast<double>(job.end_sample) / rate * reader->sample_rate);
            end = std::min(end.value_or(track_end), track_end);
        }
        if (end) frames_wanted = *end - std::min(*end, from);
        opened_as = file_fingerprint(job.path);
        source = std::move(*reader);
    }
    auto ring = std::make_shared<SampleRing>(track_ring_request(job.decode_ahead, rate, channels));
    auto feeder = std::make_unique<TrackFeeder>(job.track_id, std::move(source), std::move(resampler), ring);
    feeder->frames_wanted = frames_wanted;
    feeder->opened_as = opened_as;
    feeder->recorded = job.recorded;
    // Changed since its analysis (or only touched: the content decides at the first block).
    feeder->check_at_first_block = opened_as && job.recorded.checksum != 0 &&
                                   fingerprint_moved(job.recorded.fingerprint, opened_as);
    // Half a second before the track starts, so the audio callback never waits for its first block.
    feed_track(*feeder, std::max<std::uint64_t>(rate / 2, 1) * channels);
    return OpenedTrack{std::move(feeder), std::move(ring), channels};
}

PreparedTrack prepared_track(std::shared_ptr<TrackState> state, OpenedTrack opened) {
    if (opened.feeder) {
        opened.feeder->cut_short_to = state;
        // Found changed while the first half second was read, before the track was there to tell.
        state->source_cut.store(opened.feeder->cut_untold);
    }
    PreparedTrack prepared;
    prepared.current_volume =
        state->output_volume.load() * state->linked_output_volume.load() * state->volume.load();
    prepared.track_state = std::move(state);
    prepared.ring = std::move(opened.ring);
    prepared.channel_count = opened.channels;
    prepared.stop_fade_length = 256;
    prepared.feeder = std::move(opened.feeder);
    return prepared;
}

}  // namespace tolvane::engine::playback
