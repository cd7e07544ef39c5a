/*
 * Converts between audio samples and frame counts. The decoder times the gaps between level
 * changes, turns them into bits and checks the label whenever the sync pattern appears; a frame is
 * reported only if it follows the one before. The generator takes a frame at each word boundary,
 * builds the word and flips its level cell by cell. Both keep their state in the record passed in,
 * so samples must arrive in order, one record per stream.
 */
#include "engine/timecode/ltc.hpp"

#include <bit>
#include <cmath>
#include <limits>

namespace tolvane::engine::timecode {
namespace {

// Stays at the maximum, so an edge after a very long silence still counts as a gap instead of
// wrapping to a short interval.
constexpr std::uint32_t saturating_inc(std::uint32_t v) noexcept {
    return v == std::numeric_limits<std::uint32_t>::max() ? v : v + 1;
}

// BCD digit `count` bits wide starting at LTC bit `first`, least significant bit first.
constexpr int read_digit(const LtcRegister& w, int first, int count) noexcept {
    int v = 0;
    for (int i = 0; i < count; ++i) v |= (w.bit(first + i) ? 1 : 0) << i;
    return v;
}

// Only sets ones, so the register must start at zero; value bits above `count` are dropped.
constexpr void write_digit(LtcRegister& w, int first, int count, int value) noexcept {
    for (int i = 0; i < count; ++i) {
        if ((value >> i) & 1) w.set(first + i);
    }
}

void clear_word(LtcDecoder& d) noexcept {
    d.shift = {};
    d.bits_since_sync = 0;
}

}  // namespace

LtcRegister ltc_word(const TimecodeLabel& label, TimecodeFps fps) noexcept {
    LtcRegister w{};
    write_digit(w, 0, 4, label.frames % 10);
    write_digit(w, 8, 2, label.frames / 10);
    write_digit(w, 16, 4, label.seconds % 10);
    write_digit(w, 24, 3, label.seconds / 10);
    write_digit(w, 32, 4, label.minutes % 10);
    write_digit(w, 40, 3, label.minutes / 10);
    write_digit(w, 48, 4, label.hours % 10);
    write_digit(w, 56, 2, label.hours / 10);
    if (is_drop_frame(fps)) w.set(10);
    for (int k = 66; k <= 77; ++k) w.set(k);
    w.set(79);
    // Must come last, as it counts the ones set above. With an even count, 80 flips at cell starts
    // plus one per 1 bit make an even total, so each word starts at the same level.
    if ((std::popcount(w.low) + std::popcount(w.high)) % 2 != 0) w.set(fps == TimecodeFps::Fps25 ? 59 : 27);
    return w;
}

TimecodeLabel ltc_label(const LtcRegister& w) noexcept {
    return {read_digit(w, 48, 4) + 10 * read_digit(w, 56, 2), read_digit(w, 32, 4) + 10 * read_digit(w, 40, 3),
            read_digit(w, 16, 4) + 10 * read_digit(w, 24, 3), read_digit(w, 0, 4) + 10 * read_digit(w, 8, 2)};
}

LtcDecoder make_ltc_decoder(TimecodeFps fps, double sample_rate) noexcept {
    LtcDecoder d;
    d.half_bit_samples = sample_rate / ltc_bit_rate(fps) / 2.0;
    d.fps = fps;
    return d;
}

LtcDecodeResult decode_ltc_samples(LtcDecoder& d, std::span<const float> samples) noexcept {
    LtcDecodeResult result;
    const double half = d.half_bit_samples;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float x = samples[i];
        // A low level rises only above 0.02 and a high one falls only at -0.02 or below, so noise
        // in between makes no edge.
        const bool level = d.level ? x > -0.02f : x > 0.02f;  // NaN compares false: low
        d.samples_since_edge = saturating_inc(d.samples_since_edge);
        if (level == d.level) continue;
        d.level = level;
        const double e = d.samples_since_edge;
        // More than two and a half cells without an edge means the signal broke off. The partial
        // word and the lock are dropped, and timing restarts at this edge.
        if (e > 5.0 * half) {
            clear_word(d);
            d.locked = false;
            d.half_pending = false;
            d.samples_since_edge = 0;
            continue;
        }
        bool bit = false;
        // At 25 fps and 48000 Hz a half cell is 48000 / 2000 / 2 = 12 samples, so anything under
        // 18 is a half. The first half only sets the flag and the second completes a 1; a longer
        // interval is a 0 and discards a pending half.
        if (e < 1.5 * half) {
            if (!d.half_pending) {
                d.half_pending = true;
                d.samples_since_edge = 0;
                continue;
            }
            bit = true;
        }
        d.shift.shift_in(bit);
        d.half_pending = false;
        d.bits_since_sync = saturating_inc(d.bits_since_sync);
        d.samples_since_edge = 0;
        if ((d.shift.low & 0xFFFF) != ltc_sync_pattern) continue;
        // Too few bits for a whole word, as when decoding starts in mid-word. Counting restarts
        // here, so the next word can be taken whole.
        if (d.bits_since_sync < 80) {
            clear_word(d);
            d.locked = false;
            continue;
        }
        const std::optional<std::int64_t> label_count = frame_from_label(ltc_label(d.shift), d.fps);
        clear_word(d);
        if (!label_count) {
            d.locked = false;
            continue;
        }
        const std::int64_t count = *label_count < 0 ? 0 : *label_count;
        const std::int64_t day = frames_per_day(d.fps);
        // The first good word only sets the lock. A word that jumps is not reported but becomes
        // the base for the next one; the day's last frame is followed by 0.
        if (d.locked && count == (d.last_frame + 1) % day) {
            result = {true, static_cast<std::uint64_t>((count + 1) % day), i};
        }
        d.locked = true;
        d.last_frame = count;
    }
    return result;
}

LtcGenerator make_ltc_generator(TimecodeFps fps, double sample_rate, std::int64_t jump_limit) noexcept {
    LtcGenerator g;
    g.bits_per_sample = sample_rate > 0 ? ltc_bit_rate(fps) / sample_rate : 0.0;
    g.jump_limit = jump_limit;
    g.fps = fps;
    return g;
}

namespace {

// A word boundary: decides the next frame and builds its word. False while waiting.
bool begin_word(LtcGenerator& g, bool running, std::int64_t frame) noexcept {
    if (!running) {
        g.started = false;
        g.pending_start.reset();
        g.last_frame.reset();
        g.position = 80.0;
        g.current_bit = -1;
        g.drift_sum = 0;
        g.drift_count = 0;
        return false;
    }
    if (!g.started) {
        // Sending starts on a change of frame: if the clock first shows 100, the output stays
        // silent until it shows another frame, say 101, which is sent first.
        if (!g.pending_start || *g.pending_start == frame) {
            g.pending_start = frame;
            return false;
        }
        g.pending_start.reset();
    }
    g.started = true;
    if (g.last_frame) {
        const std::int64_t expected = *g.last_frame + 1;
        const std::int64_t d = frame - expected;
        // Smaller differences are summed while the expected frame is sent. At 25 fps, after 25
        // words, a sum of 20 averages 0.8 and corrects the count, while 18 averages 0.72 and does
        // not. Larger differences are followed at once.
        if ((d < 0 ? -d : d) < g.jump_limit) {
            g.drift_sum += d;
            g.drift_count += 1;
            frame = expected;
            if (g.drift_count >= nominal_rate(g.fps)) {
                const double a = static_cast<double>(g.drift_sum) / static_cast<double>(g.drift_count);
                g.drift_sum = 0;
                g.drift_count = 0;
                if (std::abs(a) >= 0.75) frame = expected + round_frame(a);
            }
        } else {
            g.drift_sum = 0;
            g.drift_count = 0;
        }
    }
    g.last_frame = frame;
    g.word = ltc_word(split_frame(frame, g.fps), g.fps);
    // Carries the overshoot into the new word, 80.03 becoming 0.03, so that words do not stretch.
    // Bit -1 then forces the flip that opens cell 0.
    const double rest = g.position - 80.0;
    g.position = rest >= 0.0 && rest < 1.0 ? rest : 0.0;
    g.current_bit = -1;
    return true;
}

}  // namespace

float ltc_output_sample(LtcGenerator& g, bool running, std::int64_t frame) noexcept {
    if (ltc_needs_frame(g) && !begin_word(g, running, frame)) return 0.0f;
    const std::int64_t b = saturating_frame(std::trunc(g.position));
    // Each cell opens with a flip, and a 1 flips once more at its middle; `mid_done` keeps the
    // later samples of that half from flipping again.
    if (b != g.current_bit) {
        g.level = -g.level;
        g.current_bit = b;
        g.mid_done = false;
    } else if (g.position - static_cast<double>(b) >= 0.5 && !g.mid_done && b >= 0 && b < 80 &&
               g.word.bit(static_cast<int>(b))) {
        g.level = -g.level;
        g.mid_done = true;
    }
    g.position += g.bits_per_sample;
    return g.level;
}

}  // namespace tolvane::engine::timecode
