#include "engine/bounce/bounce_render.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>

#include <fmt/format.h>

#include "engine/analytics/true_peak.hpp"
#include "engine/playback/audio_reader.hpp"
#include "engine/playback/eq_runtime.hpp"
#include "engine/playback/mixer.hpp"
#include "engine/playback/track_state.hpp"

namespace tolvane::engine::bounce {
namespace {

namespace playback = tolvane::engine::playback;

core::unexpected<RenderStop> stop(std::string message) { return core::unexpected(RenderStop{false, std::move(message)}); }

}  // namespace

core::expected<RenderedAudio, RenderStop> render_track_audio(const AudioTrack& track, const std::atomic<bool>& cancel) {
    const auto& info = track.sourceinfo;
    if (!info || info->samplerate == 0 || info->frames == 0) return stop("Analyze the track first");
    auto reader = playback::open_audio_reader(std::filesystem::path(track.path));
    if (!reader) return stop(std::string(playback::audio_reader_error_text(reader.error())));
    const std::uint32_t channels = std::max<std::uint32_t>(reader->channels, 1);
    if (channels > 2) return stop(fmt::format("Only mono and stereo files can be bounced ({} channels)", channels));
    const std::uint32_t rate = reader->sample_rate;

    // Frame positions at the decoded rate, as playback computes them: the analysed length is
    // rescaled, so a file that decodes at another rate than it was analysed at still renders whole.
    const std::uint64_t total =
        playback::seconds_to_samples(static_cast<double>(info->frames) / static_cast<double>(info->samplerate), rate);
    const std::uint64_t start = playback::duration_to_samples(track.start, rate);
    std::uint64_t end = playback::duration_to_samples(track.end, rate);
    if (end == 0 || end >= total) end = total;
    if (end <= start) return stop("Nothing to bounce: end is not after start");

    const playback::TrackShape shape{start,
                                     playback::duration_to_samples(track.fadein, rate),
                                     start,
                                     track.fadeincurve,
                                     end,
                                     playback::duration_to_samples(track.fadeout, rate),
                                     track.fadeoutcurve};
    const playback::Envelope envelope = playback::sanitize_envelope_points(track.envelope);
    // The mixer's EQ step on state of its own, all zero. Its order of operations (the old s2 added
    // before the feedback term is subtracted) decides the last bit of each value, so the bounce
    // runs that step rather than a second one. Unlike a track that starts playing, whose EQ fades in
    // from flat over its first 2048 frames, the bounce filters from its first frame.
    const bool eq_on = eq_in_use(track.eq);
    playback::EqRuntime eq = playback::new_eq_runtime();
    if (eq_on) eq.active.chain = build_eq_chain(track.eq, static_cast<float>(rate));

    RenderedAudio render;
    render.channels = channels;
    render.sample_rate = rate;
    render.samples.reserve((end - start) * channels);
    std::vector<float> gains, left, right;
    for (std::uint64_t j = 0; j < end;) {  // j: the next decoded frame
        if (cancel.load(std::memory_order_relaxed)) return core::unexpected(RenderStop{true, {}});
        const std::span<const float> block = playback::read_audio_block(*reader);
        const std::uint64_t frames = block.size() / channels;
        if (frames == 0) break;
        const std::uint64_t from = std::max(j, start);
        const std::uint64_t to = std::min(j + frames, end);
        if (from < to) {
            const std::uint64_t n = to - from;
            const float* src = block.data() + (from - j) * channels;
            if (gains.size() < n) gains.resize(n);
            float* g = gains.data();
            playback::shape_track_gains(shape, from, g, n);
            for (std::uint64_t k = 0; k < n; ++k) g[k] = std::clamp(g[k], 0.0f, 1.0f);
            if (!envelope.empty()) {
                for (std::uint64_t k = 0; k < n; ++k) {
                    const double seconds = static_cast<double>(from + k) / static_cast<double>(rate);
                    g[k] *= playback::envelope_gain_at(envelope, static_cast<float>(seconds));
                }
            }
            if (eq_on) {
                if (left.size() < n) left.resize(n);
                if (channels == 2 && right.size() < n) right.resize(n);
                for (std::uint64_t k = 0; k < n; ++k) {
                    left[k] = g[k] * src[k * channels];
                    if (channels == 2) right[k] = g[k] * src[k * channels + 1];
                }
                playback::run_eq_block(eq, left.data(), channels == 2 ? right.data() : nullptr, n);
                for (std::uint64_t k = 0; k < n; ++k) {
                    render.samples.push_back(left[k]);
                    if (channels == 2) render.samples.push_back(right[k]);
                }
            } else {
                for (std::uint64_t k = 0; k < n; ++k) {
                    for (std::uint32_t c = 0; c < channels; ++c) render.samples.push_back(g[k] * src[k * channels + c]);
                }
            }
        }
        j += frames;
    }
    { const playback::AudioReader released = std::move(*reader); }  // the file is closed here
    if (render.samples.empty()) return stop("Decoded no audio");
    return render;
}

float render_true_peak(const RenderedAudio& render) {
    analytics::TruePeakMeter meter = analytics::true_peak_filter_bank(render.channels, render.sample_rate);
    analytics::true_peak_scan(meter, render.samples);
    return meter.peak;
}

BounceLevel bounce_level(float peak) noexcept {
    BounceLevel level;
    level.reduction_db = std::max(analytics::true_peak_dbtp(peak) + 1.0, 0.0);
    level.gain = level.reduction_db >= 60.0 ? 0.0f : static_cast<float>(std::pow(10.0, -level.reduction_db / 20.0));
    return level;
}

std::span<const std::int32_t> convert_to_24_bit(std::vector<float>& samples, float gain) noexcept {
    float* data = samples.data();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float v = data[i] * gain;
        std::int32_t q = 0;
        if (!std::isnan(v)) q = static_cast<std::int32_t>(std::round(std::clamp(v, -1.0f, 1.0f) * 8388607.0f));
        // memcpy ends the float's life and starts the integer's in the same storage.
        std::memcpy(data + i, &q, sizeof q);
    }
    return {std::launder(reinterpret_cast<const std::int32_t*>(data)), samples.size()};
}

}  // namespace tolvane::engine::bounce
