/*
 * Mixes one track's share of an audio block into the device buffer. render_track takes over live
 * EQ and envelope edits, works out how many frames are due and how many the ring holds, builds a
 * gain per frame, adds the samples, and then publishes the new read index and position. The
 * position moves by the frames due, not by those found; the shortfall is kept in owed_samples and
 * skipped when it arrives, so a starved track stays on its timeline. The gain and EQ buffers
 * belong to the block and grow only when too small.
 */
#include "engine/playback/track_render.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/playback/mixer.hpp"

namespace tolvane::engine::playback {
namespace {

constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();
// Largest volume change per frame: going from 0 to 1 takes 960 frames, which is 20 ms at 48 kHz.
constexpr double slew_step = 1.0 / 960.0;

std::uint64_t floored_sub(std::uint64_t a, std::uint64_t b) noexcept { return a > b ? a - b : 0; }
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept { return a > u64_max - b ? u64_max : a + b; }
float f32(std::uint64_t n) noexcept { return static_cast<float>(n); }

// f32 of base + j for j below n: through 32-bit integers when the values fit (the same result,
// and vectorisable).
template <class F>
void for_each_f32(std::uint64_t base, std::uint64_t n, F&& f) {
    // The bound keeps b + j inside a signed 32-bit integer for the whole run.
    if (base + n < (std::uint64_t{1} << 31)) {
        const auto b = static_cast<std::int32_t>(base);
        for (std::int32_t j = 0; j < static_cast<std::int32_t>(n); ++j) f(static_cast<std::uint64_t>(j), static_cast<float>(b + j));
    } else {
        for (std::uint64_t j = 0; j < n; ++j) f(j, f32(base + j));
    }
}

// g[j] = min(g[j], curve(x_j / length)) for x_j = f32(base + j), j below n.
void apply_fade(float* g, std::uint64_t base, std::uint64_t n, float length, FadeCurve curve) {
    // The switch stands outside the loops so that each loop has a constant curve and need not
    // choose one per frame.
    switch (curve) {
        case FadeCurve::Linear:
            for_each_f32(base, n, [&](std::uint64_t j, float x) { g[j] = std::min(g[j], fade_curve_gain_f32(FadeCurve::Linear, x / length)); });
            break;
        case FadeCurve::EqualPower:
            for_each_f32(base, n, [&](std::uint64_t j, float x) { g[j] = std::min(g[j], fade_curve_gain_f32(FadeCurve::EqualPower, x / length)); });
            break;
        case FadeCurve::Exponential:
            for_each_f32(base, n, [&](std::uint64_t j, float x) { g[j] = std::min(g[j], fade_curve_gain_f32(FadeCurve::Exponential, x / length)); });
            break;
        case FadeCurve::SCurve:
            for_each_f32(base, n, [&](std::uint64_t j, float x) { g[j] = std::min(g[j], fade_curve_gain_f32(FadeCurve::SCurve, x / length)); });
            break;
    }
}

// The stereo layout (first two source channels onto channels L and L + 1 inside the device):
// contiguous runs of the ring, so the loop vectorises.
void add_stereo(const SampleRing& ring, std::uint64_t B, std::uint64_t C, std::uint64_t R, const float* g,
                float* dst, std::uint64_t D) {
    std::uint64_t j = 0;
    while (j < R) {
        // Ring positions count samples and do not wrap at the capacity; the mask turns them into a
        // place in the buffer.
        const std::uint64_t index = (B + j * C) & ring.mask;
        // Whole frames before the buffer's end. With capacity 8, index 6 and 3 channels this is 0,
        // so that frame goes through ring.at, sample by sample; with 2 channels it is 1.
        std::uint64_t n = std::min(R - j, (ring.capacity - index) / C);
        if (n == 0) {  // a frame split by the ring's end
            dst[j * D] += g[j] * ring.at(B + j * C);
            dst[j * D + 1] += g[j] * ring.at(B + j * C + 1);
            ++j;
            continue;
        }
        const float* __restrict src = ring.samples.get() + index;
        float* __restrict out = dst + j * D;
        const float* __restrict gain = g + j;
        // Same arithmetic as the general loop, with strides the compiler knows.
        if (C == 2 && D == 2) {
            for (std::uint64_t k = 0; k < n; ++k) {
                out[2 * k] += gain[k] * src[2 * k];
                out[2 * k + 1] += gain[k] * src[2 * k + 1];
            }
        } else {
            for (std::uint64_t k = 0; k < n; ++k) {
                out[k * D] += gain[k] * src[k * C];
                out[k * D + 1] += gain[k] * src[k * C + 1];
            }
        }
        j += n;
    }
}

// Lands exactly on the target once within a step, which lets render_track compare the two for
// equality. A NaN target gives silence, and a NaN current value jumps to the target.
double slew(double current, double target) noexcept {
    if (std::isnan(target)) return 0.0;
    if (std::isnan(current) || std::fabs(target - current) <= slew_step) return target;
    return target > current ? current + slew_step : current - slew_step;
}

}  // namespace

float fade_curve_gain_f32(FadeCurve curve, float x) noexcept {
    // Written as a negation so that NaN also gives 0.
    if (!(x > 0.0f)) return 0.0f;
    const float y = std::min(x, 1.0f);
    switch (curve) {
        case FadeCurve::EqualPower: return std::sqrt(y);
        case FadeCurve::Linear: return y;
        // Falls by 60 dB, shifted and rescaled so that it starts at 0 and ends at 1; halfway it is
        // about 0.031, against 0.5 for Linear.
        case FadeCurve::Exponential: return (std::pow(0.001f, 1.0f - y) - 0.001f) / 0.999f;
        case FadeCurve::SCurve: return (3.0f - (y + y)) * (y * y);
    }
    return y;
}

// Interpolates in decibels, not in gain: between 0 dB at 0 s and -20 dB at 2 s, t = 1 gives -10
// dB, a gain of about 0.316. Outside the points the nearest end's level holds, and no points means
// unity. The points must be sorted by position for the binary search.
float envelope_gain_at(const Envelope& points, float t) noexcept {
    const std::size_t n = points.size();
    if (n == 0) return 1.0f;
    float level;
    if (n == 1 || t <= points.front().position) {
        level = points.front().db;
    } else if (t >= points.back().position) {
        level = points.back().db;
    } else {
        std::size_t i = static_cast<std::size_t>(
            std::lower_bound(points.begin(), points.end(), t,
                             [](const EnvelopePoint& p, float v) { return p.position < v; }) -
            points.begin());
        // Sorted points already give an index in this range; the clamp keeps i - 1 valid when t is
        // NaN, for which the search returns 0.
        i = std::clamp<std::size_t>(i, 1, n - 1);
        const EnvelopePoint& a = points[i - 1];
        const EnvelopePoint& b = points[i];
        const float f = b.position > a.position ? (t - a.position) / (b.position - a.position) : 0.0f;
        level = (b.db - a.db) * f + a.db;
    }
    return std::pow(10.0f, level / 20.0f);
}

// Fills g for the R frames from track position P. Each stage takes the minimum with what is there,
// so overlapping fades do not multiply: the lowest gain wins.
void shape_track_gains(const TrackShape& shape, std::uint64_t P, float* g, std::uint64_t R) noexcept {
    std::fill_n(g, R, 1.0f);
    const std::uint64_t fade_in = shape.fade_in;
    // Without a fade out the end still gets a short one of 256 frames, so the sound does not break
    // off at full level.
    const std::uint64_t fade_out = shape.fade_out == 0 ? 256 : shape.fade_out;
    const FadeCurve fade_out_curve = shape.fade_out == 0 ? FadeCurve::EqualPower : shape.fade_out_curve;
    const std::uint64_t E = shape.end;

    const std::uint64_t first = shape.first;
    // A rise over the first 256 frames from the track's first sample: frame 0 has gain 0, frame 64
    // has 0.5. With first = 1000 and P = 1200 only the next 56 frames are touched.
    const std::uint64_t declick_end = std::min(R, floored_sub(saturating_add(first, 256), P));
    for (std::uint64_t j = 0; j < declick_end; ++j) {
        const std::uint64_t k = floored_sub(P + j, first);
        g[j] = std::min(g[j], k > 255 ? 1.0f : std::sqrt(std::min(f32(k) * 0.00390625f, 1.0f)));
    }
    if (fade_in != 0) {
        // Frames before fade_in_from have x = 0 and so gain 0; then x = p - fade_in_from.
        const std::uint64_t from = shape.fade_in_from;
        const std::uint64_t until = std::min(R, floored_sub(saturating_add(from, fade_in), P));
        const std::uint64_t lead = std::min(until, floored_sub(from, P));
        std::fill_n(g, lead, 0.0f);
        // With from = 100, a fade of 400 and P = 300, the base is 200 and 200 frames remain. If
        // the whole block lies before from, the base may wrap, but then the frame count is 0.
        apply_fade(g + lead, P + lead - from, until - lead, f32(fade_in), shape.fade_in_curve);
    }
    if (E != 0) {
        // Frames before j0 satisfy E - 1 >= p + Lout without wrapping.
        std::uint64_t j0 = 0;
        // Skips frames the fade does not reach. With E = 10000 and a fade of 1000 the threshold is
        // 8999, so from P = 8500 work begins at j0 = 500, position 9000, where the gain is still
        // 1.
        if (fade_out <= E - 1) {
            const std::uint64_t threshold = E - 1 - fade_out;
            j0 = P > threshold ? 0 : std::min(R, threshold - P + 1);
        }
        const float length = f32(fade_out);
        for (std::uint64_t j = j0; j < R; ++j) {
            const std::uint64_t p = P + j;
            if (E - 1 >= p + fade_out) continue;
            g[j] = std::min(g[j], fade_curve_gain_f32(fade_out_curve, f32(floored_sub(E, p)) / length));
        }
    }
}

// Half a second at 48000 Hz gives 24000. The result is at least 1, so it can serve as a fade
// length to divide by, and it is capped because converting a double of 2^64 or more is undefined.
std::uint64_t stop_fade_frames(std::uint64_t secs, std::uint32_t nanos, std::uint32_t sample_rate) noexcept {
    double n = (static_cast<double>(nanos) / 1e9 + static_cast<double>(secs)) * static_cast<double>(sample_rate);
    if (!(n >= 1.0)) n = 1.0;
    if (n >= 18446744073709551616.0) return u64_max;
    return static_cast<std::uint64_t>(n);
}

// Returns whether the track fed the block's EQ tap, not whether it goes on; its end is told
// through ts.finished.
bool render_track(TrackPlayer& player, const TrackBlock& block, Retirer& retire) {
    TrackState& ts = *player.track_state;
    SampleRing& ring = *player.ring;

    // EQ and envelope replaced by live edits: the old boxes leave through the retire queue.
    if (auto eq = ts.eq.take()) {
        install_eq_chain(player.eq_runtime,
                         eq->value ? build_eq_chain(*eq->value, static_cast<float>(block.sample_rate)) : EqChain{});
        if (player.applied_eq) retire(std::move(player.applied_eq));
        player.applied_eq = std::move(eq);
    }
    // The player holds on to the envelope taken here, since the gains below read through a pointer
    // into it.
    if (auto envelope = ts.envelope.take()) {
        if (player.applied_envelope) retire(std::move(player.applied_envelope));
        player.applied_envelope = std::move(envelope);
    }

    const bool standby = ts.standby.load(std::memory_order_relaxed) != 0;
    const bool tapped = block.tap != nullptr && block.tap->target_kind == EqTapTargetKind::Track &&
                        block.tap->target_id == ts.track_id && !standby && !block.tap_pre.empty();
    // A standby track is mixed at volume 0 but still consumes its ring and advances, so it is at
    // the right place when standby ends.
    const double target =
        standby ? 0.0
                : (ts.output_volume.load(std::memory_order_relaxed) *
                   ts.linked_output_volume.load(std::memory_order_relaxed)) *
                      ts.volume.load(std::memory_order_relaxed);

    const std::uint64_t C = player.channel_count;
    const std::uint64_t P = ts.position.load(std::memory_order_relaxed);
    // The smaller of the two, with 0 meaning unset: 0 - 1 wraps to the largest value and so loses
    // against a real one. An end of 0 and a length of 48000 give 48000; E is 0 only when both are
    // 0.
    const std::uint64_t E = (ts.end_point - 1 < ts.length - 1) ? ts.end_point : ts.length;

    // S is the number of frames in the block before the track starts, N the number due after them.
    // A start at 1300 in a block of 512 from 1000 gives S = 300 and N = 212; a start beyond the
    // block gives N = 0.
    const std::uint64_t S = floored_sub(ts.start_at, block.block_start);
    std::uint64_t N = floored_sub(block.frames, S);
    if (E != 0) N = std::min(N, floored_sub(E, P));

    // Read before written: if the producer sets the flag after its last write, seeing it set
    // guarantees that the count read next is final. The other way round, the last samples could be
    // missed and the track ended early.
    const bool producer_done = ring.producer_done.load(std::memory_order_acquire);
    const std::uint64_t written = ring.written.load(std::memory_order_acquire);
    std::uint64_t read = ring.read.load(std::memory_order_relaxed);
    // Drops samples whose time has passed. With 200 owed and 150 arrived, all 150 go and nothing
    // is played; if 300 more come, 50 are dropped and the other 250 can play.
    if (player.owed_samples > 0) {
        const std::uint64_t k = std::min(player.owed_samples, written - read);
        read += k;
        player.owed_samples -= k;
    }
    const std::uint64_t R = player.owed_samples > 0 ? 0 : std::min((written - read) / C, N);
    const std::uint64_t B = read;

    if (R > 0) {
        // Per-frame gain G = min(G1..G4), built stage by stage over the frames each one touches.
        std::vector<float>& g = *block.gains;
        if (g.size() < R) g.resize(R);
        shape_track_gains(TrackShape{ts.first_sample, ts.fade_in, ts.fade_in_from, ts.fade_in_curve, E, ts.fade_out,
                                     ts.fade_out_curve},
                          P, g.data(), R);
        // The countdown lives in the player and so runs on across blocks. At 256 of 256 the first
        // frame has full gain, and frames after it reaches 0 are silent.
        if (player.stop_fade_remaining) {
            std::uint64_t& remaining = *player.stop_fade_remaining;
            const float length = f32(player.stop_fade_length);
            for (std::uint64_t j = 0; j < R; ++j) {
                g[j] = std::min(g[j], fade_curve_gain_f32(player.stop_fade_curve, f32(remaining) / length));
                if (remaining > 0) --remaining;
            }
        }

        // A = (volume x clamp(G)) x envelope, the volume slewed frame by frame.
        const Envelope* envelope = player.applied_envelope ? player.applied_envelope->value.get() : nullptr;
        const bool has_envelope = envelope != nullptr && !envelope->empty();
        std::vector<float>& env = *block.envelope_gains;
        if (has_envelope) {
            if (env.size() < R) env.resize(R);
            const double rate = static_cast<double>(block.sample_rate);
            for (std::uint64_t j = 0; j < R; ++j) {
                // Timed by the position within the track, so a play started midway meets the
                // envelope at the matching point.
                env[j] = envelope_gain_at(*envelope, static_cast<float>(static_cast<double>(P + j) / rate));
            }
        }
        double volume = player.current_volume;
        // An exact comparison works because slew ends on the target itself.
        const bool steady = volume == target;  // false for NaN
        if (steady) {
            const float v = static_cast<float>(volume);
            // Two passes: fused, g++ skips the multiply where the clamp hits 0 or 1, and that branch
            // keeps the loop from vectorising.
            for (std::uint64_t j = 0; j < R; ++j) g[j] = std::clamp(g[j], 0.0f, 1.0f);
            for (std::uint64_t j = 0; j < R; ++j) g[j] *= v;
        } else {
            for (std::uint64_t j = 0; j < R; ++j) {
                // Moves before it is used. From 1.0 to 0.5 takes 480 frames, carried over blocks
                // by current_volume.
                volume = slew(volume, target);
                g[j] = static_cast<float>(volume) * std::clamp(g[j], 0.0f, 1.0f);
            }
            player.current_volume = volume;
        }
        // Applied after the clamp, so points above 0 dB can raise the level past 1.
        if (has_envelope) {
            for (std::uint64_t j = 0; j < R; ++j) g[j] *= env[j];
        }

        // Lay the frames out.
        const std::uint64_t D = block.device_channels;
        const std::uint64_t L = ts.channel_offset;
        float* dst = block.destination.data();
        const bool eq_on = eq_runtime_is_active(player.eq_runtime);
        const bool mono_out = ts.output_mode == 1;
        // A channel beyond the device's last is dropped; written anyway, it would land in the next
        // frame. On a 2-channel device with offset 1 the left side is heard and the right is not.
        const bool ch0 = L < D;
        const bool ch1 = L + 1 < D && !mono_out;
        // Holds the channel count itself, so the sums below are divided by it.
        const float inv_c = f32(C);
        EqRuntime& eq = player.eq_runtime;
        if (!eq_on && !tapped && !mono_out && C >= 2 && ch0 && ch1) {
            add_stereo(ring, B, C, R, g.data(), dst + S * D + L, D);
        } else if (!eq_on && !tapped) {
            for (std::uint64_t j = 0; j < R; ++j) {
                const std::uint64_t at = (S + j) * D + L;
                const std::uint64_t src = B + j * C;
                if (mono_out) {
                    float sum = 0.0f;
                    for (std::uint64_t c = 0; c < C; ++c) sum += ring.at(src + c);
                    if (ch0) dst[at] += g[j] * (sum / inv_c);
                } else if (C == 1) {
                    const float v = g[j] * ring.at(src);
                    if (ch0) dst[at] += v;
                    if (ch1) dst[at + 1] += v;
                } else {
                    if (ch0) dst[at] += g[j] * ring.at(src);
                    if (ch1) dst[at + 1] += g[j] * ring.at(src + 1);
                }
            }
        } else {
            // Through the track's EQ (and taps): the gained values first, then the filter over
            // the whole run, then the adds.
            const bool two = !(mono_out || C == 1);
            std::vector<float>& x0 = *block.eq_left;
            std::vector<float>& x1 = *block.eq_right;
            if (x0.size() < R) x0.resize(R);
            if (two && x1.size() < R) x1.resize(R);
            if (two) {
                // Contiguous runs of the ring, as in add_stereo.
                for (std::uint64_t j = 0; j < R;) {
                    const std::uint64_t index = (B + j * C) & ring.mask;
                    const std::uint64_t n = std::min(R - j, (ring.capacity - index) / C);
                    if (n == 0) {
                        x0[j] = g[j] * ring.at(B + j * C);
                        x1[j] = g[j] * ring.at(B + j * C + 1);
                        ++j;
                        continue;
                    }
                    const float* __restrict src = ring.samples.get() + index;
                    for (std::uint64_t k = 0; k < n; ++k) {
                        x0[j + k] = g[j + k] * src[k * C];
                        x1[j + k] = g[j + k] * src[k * C + 1];
                    }
                    j += n;
                }
            }
            // The condition on two makes this loop run in full or not at all.
            for (std::uint64_t j = 0; j < R && !two; ++j) {
                const std::uint64_t src = B + j * C;
                if (mono_out) {
                    float sum = 0.0f;
                    for (std::uint64_t c = 0; c < C; ++c) sum += ring.at(src + c);
                    x0[j] = g[j] * (sum / inv_c);
                } else if (C == 1) {
                    x0[j] = g[j] * ring.at(src);
                } else {
                    x0[j] = g[j] * ring.at(src);
                }
            }
            float* pre = block.tap_pre.data();
            float* post = block.tap_post.data();
            // The tap gets a mono mix, half of each side, after the gains and before the EQ.
            if (tapped) {
                for (std::uint64_t j = 0; j < R; ++j) {
                    if (two) {
                        pre[S + j] += 0.5f * x0[j];
                        pre[S + j] += 0.5f * x1[j];
                    } else {
                        pre[S + j] += x0[j];
                    }
                }
            }
            // Works in place: the device adds and the post tap below read the filtered values from
            // x0 and x1.
            if (eq_on) run_eq_block(eq, x0.data(), two ? x1.data() : nullptr, R);
            if (two && ch0 && ch1 && !tapped) {
                float* __restrict out = dst + S * D + L;
                for (std::uint64_t j = 0; j < R; ++j) {
                    out[j * D] += x0[j];
                    out[j * D + 1] += x1[j];
                }
            }
            // Covers what the loop above did not; its condition mirrors that one, so no frame is
            // added twice.
            for (std::uint64_t j = 0; j < R && !(two && ch0 && ch1 && !tapped); ++j) {
                const std::uint64_t at = (S + j) * D + L;
                if (tapped) {
                    if (two) {
                        post[S + j] += 0.5f * x0[j];
                        post[S + j] += 0.5f * x1[j];
                    } else {
                        post[S + j] += x0[j];
                    }
                }
                if (ch0) dst[at] += x0[j];
                if (ch1) dst[at + 1] += two ? x1[j] : x0[j];
            }
        }
    }

    // Stored after the last read of the samples, because the release hands their space back to the
    // producer. Samples skipped as owed are included.
    ring.read.store(B + R * C, std::memory_order_release);
    ts.position.fetch_add(N, std::memory_order_relaxed);
    const std::uint64_t M = N - R;
    // A shortfall after the producer is done is the end of the file, not a miss. An episode is
    // counted only when nothing was owed, so one long gap over several blocks counts once; this
    // must come before the addition below.
    if (!producer_done && M * C > 0) {
        ring.missed_samples.fetch_add(M * C, std::memory_order_relaxed);
        if (player.owed_samples == 0) ring.episodes.fetch_add(1, std::memory_order_relaxed);
    }
    player.owed_samples += M * C;
    // Frames that were due but missing also use up the stop fade, so a starved track still stops
    // on time.
    if (player.stop_fade_remaining) *player.stop_fade_remaining = floored_sub(*player.stop_fade_remaining, M);

    // Ends when the producer is done and less than a whole frame is left, when the position
    // reaches E, or when the stop fade has run out. E = 0 leaves the other two.
    const bool ended = (producer_done && written - (B + R * C) < C) || (E != 0 && P + N >= E) ||
                       (player.stop_fade_remaining && *player.stop_fade_remaining == 0);
    if (ended) ts.finished.store(1, std::memory_order_relaxed);
    return tapped;
}

}  // namespace tolvane::engine::playback
