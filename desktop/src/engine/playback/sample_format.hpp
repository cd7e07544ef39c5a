#pragma once
// The twelve device sample formats of an output stream, as compile-time tags: the sample type
// of a device buffer, its silence value, and `mix_into_sample`, which adds one f32 mix value into
// an existing device sample with the format's exact scale, truncation and saturation.
//
//   signed 8/16/24-bit: scale 2^(n-1) - 1 (single precision), symmetric around silence
//   32-bit: scale 2^31 (single precision), 64-bit: scale 2^63 (double precision), so -1.0 reaches
//   the most negative value and +1.0 saturates to the maximum
//   unsigned formats: silence at mid-scale, added in a signed type wide enough not to wrap
//   F32/F64: plain addition; the buffer is clamped after metering (output_stage.hpp)
//
// The value is first clamped to [-1, 1] (NaN stays NaN), scaled, truncated toward zero with
// saturation (NaN gives 0), then added to the existing sample and clamped to the format's range.
// I24 and U24 use 32-bit slots holding the 24-bit value.
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/audio_host.hpp"

namespace tolvane::engine::playback {

using platform::audio::SampleFormat;

__extension__ typedef __int128 int128;

namespace detail {

inline float clamp_unit(float x) noexcept { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); }

// p truncated toward zero into [lo, hi], saturating; NaN gives 0. p is exact in double.
inline int128 saturating_truncate(double p, int128 lo, int128 hi) noexcept {
    if (std::isnan(p)) return 0;
    if (p >= static_cast<double>(hi) + 1.0) return hi;
    if (p <= static_cast<double>(lo)) return lo;
    return static_cast<int128>(p);
}

// Shared body of the integer formats: Sample is the slot type, [WLo, WHi] the range of the
// type the scaled value is truncated to, [Lo, Hi] the format's range.
template <class Sample, bool DoubleScale, int128 WLo, int128 WHi, int128 Lo, int128 Hi>
Sample mix_integer(Sample existing, float x, double scale) noexcept {
    const float y = clamp_unit(x);
    double p;
    if constexpr (DoubleScale) {
        p = static_cast<double>(y) * scale;
    } else {
        p = static_cast<double>(y * static_cast<float>(scale));  // single-precision product
    }
    const int128 sum = static_cast<int128>(existing) + saturating_truncate(p, WLo, WHi);
    return static_cast<Sample>(sum < Lo ? Lo : (sum > Hi ? Hi : sum));
}

template <class T>
constexpr int128 lowest() { return static_cast<int128>(std::numeric_limits<T>::min()); }
template <class T>
constexpr int128 highest() { return static_cast<int128>(std::numeric_limits<T>::max()); }
inline constexpr int128 i128_max = ~(int128{1} << 127);
inline constexpr int128 i128_min = int128{1} << 127;

}  // namespace detail

#define TOLVANE_INTEGER_FORMAT(Name, Tag, SampleT, WideLo, WideHi, DoubleScale, Scale, Silence, Lo, Hi)              \
    struct Name {                                                                                          \
        using Sample = SampleT;                                                                            \
        static constexpr SampleFormat format = SampleFormat::Tag;                                          \
        static constexpr bool is_float = false;                                                            \
        static constexpr Sample silence = Silence;                                                         \
        static Sample mix_into_sample(Sample existing, float x) noexcept {                                 \
            return detail::mix_integer<SampleT, DoubleScale, WideLo, WideHi, Lo, Hi>(existing, x, Scale);           \
        }                                                                                                  \
    };

TOLVANE_INTEGER_FORMAT(FormatI8, I8, std::int8_t, detail::lowest<std::int8_t>(), detail::highest<std::int8_t>(), false, 127.0, 0, -128, 127)
TOLVANE_INTEGER_FORMAT(FormatU8, U8, std::uint8_t, detail::lowest<std::int16_t>(), detail::highest<std::int16_t>(), false, 127.0, 0x80, 0, 255)
TOLVANE_INTEGER_FORMAT(FormatI16, I16, std::int16_t, detail::lowest<std::int16_t>(), detail::highest<std::int16_t>(), false, 32767.0, 0, -32768, 32767)
TOLVANE_INTEGER_FORMAT(FormatU16, U16, std::uint16_t, detail::lowest<std::int32_t>(), detail::highest<std::int32_t>(), false, 32767.0, 0x8000, 0, 65535)
TOLVANE_INTEGER_FORMAT(FormatI24, I24, std::int32_t, detail::lowest<std::int32_t>(), detail::highest<std::int32_t>(), false, 8388607.0, 0, -8388608, 8388607)
TOLVANE_INTEGER_FORMAT(FormatU24, U24, std::uint32_t, detail::lowest<std::int32_t>(), detail::highest<std::int32_t>(), false, 8388607.0, 0x800000, 0, 16777215)
TOLVANE_INTEGER_FORMAT(FormatI32, I32, std::int32_t, detail::lowest<std::int32_t>(), detail::highest<std::int32_t>(), false, 2147483648.0, 0, -(int128{1} << 31),
                       (int128{1} << 31) - 1)
TOLVANE_INTEGER_FORMAT(FormatU32, U32, std::uint32_t, detail::lowest<std::int64_t>(), detail::highest<std::int64_t>(), false, 2147483648.0, 0x80000000u, 0,
                       (int128{1} << 32) - 1)
TOLVANE_INTEGER_FORMAT(FormatI64, I64, std::int64_t, detail::lowest<std::int64_t>(), detail::highest<std::int64_t>(), true, 9223372036854775808.0, 0,
                       -(int128{1} << 63), (int128{1} << 63) - 1)
TOLVANE_INTEGER_FORMAT(FormatU64, U64, std::uint64_t, detail::i128_min, detail::i128_max, true, 9223372036854775808.0,
                       0x8000000000000000ull, 0, (int128{1} << 64) - 1)
#undef TOLVANE_INTEGER_FORMAT

struct FormatF32 {
    using Sample = float;
    static constexpr SampleFormat format = SampleFormat::F32;
    static constexpr bool is_float = true;
    static constexpr Sample silence = 0.0f;
    static Sample mix_into_sample(Sample existing, float x) noexcept { return existing + x; }
};

struct FormatF64 {
    using Sample = double;
    static constexpr SampleFormat format = SampleFormat::F64;
    static constexpr bool is_float = true;
    static constexpr Sample silence = 0.0;
    static Sample mix_into_sample(Sample existing, float x) noexcept { return existing + static_cast<double>(x); }
};

// Calls f(FormatTag{}) for a supported format; returns false for the DSD formats.
template <class F>
bool visit_sample_format(SampleFormat format, F&& f) {
    switch (format) {
        case SampleFormat::I8: f(FormatI8{}); return true;
        case SampleFormat::I16: f(FormatI16{}); return true;
        case SampleFormat::I24: f(FormatI24{}); return true;
        case SampleFormat::I32: f(FormatI32{}); return true;
        case SampleFormat::I64: f(FormatI64{}); return true;
        case SampleFormat::U8: f(FormatU8{}); return true;
        case SampleFormat::U16: f(FormatU16{}); return true;
        case SampleFormat::U24: f(FormatU24{}); return true;
        case SampleFormat::U32: f(FormatU32{}); return true;
        case SampleFormat::U64: f(FormatU64{}); return true;
        case SampleFormat::F32: f(FormatF32{}); return true;
        case SampleFormat::F64: f(FormatF64{}); return true;
        default: return false;
    }
}

}  // namespace tolvane::engine::playback
