#pragma once
// The mixer: one block of audio for one multiplex. It applies the queued commands, starts the
// tracks due in the block on their exact frame, renders every playing track (track_render.hpp)
// onto its output's channels, runs the output buses with their EQ, writes the mix into the
// device buffer in the device's sample format, meters it, retires what it stopped using and
// advances the sample clock. It never waits, locks, logs or frees.
//
// One generic routine instantiated per device sample format: render_block_i8 ... render_block_f64.
#include <cstdint>
#include <span>

#include "engine/playback/mixer_state.hpp"
#include "engine/playback/sample_format.hpp"

namespace tolvane::engine::playback {

template <class Format>
void render_block(std::span<typename Format::Sample> device, MixerState& state, std::uint64_t channels,
                  std::uint32_t sample_rate, const MixerLinks& links);

#define TOLVANE_RENDER_BLOCK(name, Format)                                                                   \
    inline void name(std::span<Format::Sample> device, std::atomic<std::uint64_t>& sample_clock,            \
                     MixerState& state, std::uint64_t channels, std::uint32_t sample_rate,                  \
                     CommandQueue& commands, PeakMeters& peak_meters,                                       \
                     std::atomic<std::uint64_t>& output_latency_ns, RetireQueue& retire) {                  \
        render_block<Format>(device, state, channels, sample_rate,                                          \
                             MixerLinks{sample_clock, commands, peak_meters, output_latency_ns, retire});   \
    }
TOLVANE_RENDER_BLOCK(render_block_i8, FormatI8)
TOLVANE_RENDER_BLOCK(render_block_i16, FormatI16)
TOLVANE_RENDER_BLOCK(render_block_i24, FormatI24)
TOLVANE_RENDER_BLOCK(render_block_i32, FormatI32)
TOLVANE_RENDER_BLOCK(render_block_i64, FormatI64)
TOLVANE_RENDER_BLOCK(render_block_u8, FormatU8)
TOLVANE_RENDER_BLOCK(render_block_u16, FormatU16)
TOLVANE_RENDER_BLOCK(render_block_u24, FormatU24)
TOLVANE_RENDER_BLOCK(render_block_u32, FormatU32)
TOLVANE_RENDER_BLOCK(render_block_u64, FormatU64)
TOLVANE_RENDER_BLOCK(render_block_f32, FormatF32)
TOLVANE_RENDER_BLOCK(render_block_f64, FormatF64)
#undef TOLVANE_RENDER_BLOCK

// The audio link's render head jumped from `from` to `to` without rendering the frames between:
// every playing track moves on by the part of that span after its own start, as if it had
// played it (its position counts the frames, its ring skips their samples, a stop fade shortens).
void skip_mixer_frames(MixerState& state, std::uint64_t from, std::uint64_t to) noexcept;

// The mixer's fade gain, in f32 (the per-sample values depend on it): 0 unless x > 0, x above
// 1 counts as 1; the shapes of fade_curve_gain.
float fade_curve_gain_f32(FadeCurve curve, float x) noexcept;
// Linear gain of a volume envelope at t seconds (1 with no points).
float envelope_gain_at(const Envelope& points, float t) noexcept;

// Where a track's shaping gain comes from, in frames of the file's timeline at the playing rate.
struct TrackShape {
    std::uint64_t first = 0;  // the first frame played: the de-click ramp rises over 256 frames from here
    std::uint64_t fade_in = 0;  // 0 for none
    std::uint64_t fade_in_from = 0;
    FadeCurve fade_in_curve = FadeCurve::EqualPower;
    std::uint64_t end = 0;       // the frame after the last one; 0 for no fade-out at all
    std::uint64_t fade_out = 0;  // 0: the track still fades out, over 256 frames, equal power
    FadeCurve fade_out_curve = FadeCurve::EqualPower;
};

// g[j] for the frames P + j, j below R: the smallest of 1, the de-click ramp, the fade-in and the
// fade-out (a fade that is not a number counts as 1), not yet clamped. The mixer and the bounce
// both shape with it, so a bounce sounds as the track plays.
void shape_track_gains(const TrackShape& shape, std::uint64_t P, float* g, std::uint64_t R) noexcept;

}  // namespace tolvane::engine::playback
