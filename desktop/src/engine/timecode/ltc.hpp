#pragma once
// Linear timecode (80-bit biphase-mark words) read from and written into audio samples.
//
// Both sides are plain computations over a small state record owned by one audio callback:
// constant work per sample, no allocation, no locks, no logging, no failure.
//
// Anchoring a decoded word: `decode_ltc_samples` reports `next_frame`, the frame that begins as
// the reported word ends, and `sample_index`, the sample of the block at which the edge that
// completed the word was seen (its final 1 bit completes at the next cell's first edge, which is
// where the next frame begins). Every caller anchors `next_frame` at that sample: its age is the
// number of samples after `sample_index` in the caller's whole delivered buffer divided by the
// sample rate. (Anchoring the word's own frame there would run the clock a frame late.)
#include <cstdint>
#include <optional>
#include <span>

#include "engine/timecode/timecode_fps.hpp"

namespace tolvane::engine::timecode {

// The 80-bit word as a register: LTC bit k at position 79 - k, so the first bit sent is the most
// significant. `low` holds positions 0-63, `high` positions 64-79.
struct LtcRegister {
    std::uint64_t low = 0;
    std::uint16_t high = 0;

    constexpr bool bit(int ltc_bit) const noexcept {
        const int pos = 79 - ltc_bit;
        return pos < 64 ? ((low >> pos) & 1) != 0 : ((high >> (pos - 64)) & 1) != 0;
    }
    constexpr void set(int ltc_bit) noexcept {
        const int pos = 79 - ltc_bit;
        if (pos < 64) {
            low |= std::uint64_t{1} << pos;
        } else {
            high = static_cast<std::uint16_t>(high | (1u << (pos - 64)));
        }
    }
    constexpr void shift_in(bool b) noexcept {
        high = static_cast<std::uint16_t>((high << 1) | (low >> 63));
        low = (low << 1) | (b ? 1 : 0);
    }
    friend bool operator==(const LtcRegister&, const LtcRegister&) = default;
};

// The register's 16 lowest positions when a forward sync word has just arrived.
inline constexpr std::uint16_t ltc_sync_pattern = 0x3FFD;

// 1920, 2000, 2397.6..., 2400 bits per second.
constexpr double ltc_bit_rate(TimecodeFps fps) noexcept { return 80.0 * exact_rate(fps); }

// The complete word the generator sends for a label (sync word, BCD digits, drop-frame flag at
// 29.97, polarity bit 59 at 25 and 27 otherwise making the count of ones even).
LtcRegister ltc_word(const TimecodeLabel& label, TimecodeFps fps) noexcept;
// The label a word carries (BCD fields only; not checked).
TimecodeLabel ltc_label(const LtcRegister& word) noexcept;

struct LtcDecoder {
    bool locked = false;
    std::int64_t last_frame = 0;
    LtcRegister shift{};
    double half_bit_samples = 0.0;
    std::uint32_t samples_since_edge = 0;
    std::uint32_t bits_since_sync = 0;
    bool level = false;
    bool half_pending = false;
    TimecodeFps fps = TimecodeFps::Fps25;
};

LtcDecoder make_ltc_decoder(TimecodeFps fps, double sample_rate) noexcept;

struct LtcDecodeResult {
    bool found = false;
    std::uint64_t next_frame = 0;    // the frame that begins as the reported word ends
    std::uint64_t sample_index = 0;  // index in this block of the edge that completed the word
};

// Decodes one block of one channel; reports the last word of the block that continued the count
// of its predecessor. Edges are measured across blocks. NaN samples read low.
LtcDecodeResult decode_ltc_samples(LtcDecoder& decoder, std::span<const float> samples) noexcept;

struct LtcGenerator {
    std::optional<std::int64_t> pending_start{};
    std::optional<std::int64_t> last_frame{};
    LtcRegister word{};
    std::int64_t drift_sum = 0;
    std::int64_t drift_count = 0;
    double bits_per_sample = 0.0;
    double position = 80.0;
    std::int64_t current_bit = -1;
    std::int64_t jump_limit = 2;
    float level = 0.25f;
    bool started = false;
    bool mid_done = false;
    TimecodeFps fps = TimecodeFps::Fps25;
};

// A waiting generator for a source's rate at an output sample rate.
LtcGenerator make_ltc_generator(TimecodeFps fps, double sample_rate, std::int64_t jump_limit) noexcept;

// The level of one output sample (±0.25 once sending, exactly 0 while waiting). `frame` is the
// clock's frame at this sample's playback instant plus half a frame; `running` whether the clock
// has a frame at all.
float ltc_output_sample(LtcGenerator& generator, bool running, std::int64_t frame) noexcept;
// Whether the next call looks at `running` and `frame` (a word boundary); between boundaries the
// caller may skip reading the clock.
inline bool ltc_needs_frame(const LtcGenerator& generator) noexcept { return !(generator.position < 80.0); }

}  // namespace tolvane::engine::timecode
