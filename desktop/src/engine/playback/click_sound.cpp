/*
 * Builds a click sample by sample as a waveform (sine, frequency sweep or noise) multiplied by an
 * exponential decay, short linear fades at both ends and a level. The preset supplies length,
 * decay, default pitches and normal level. No state survives a call, so equal arguments give equal
 * samples.
 */
#include "engine/playback/click_sound.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvane::engine::playback {
namespace {

struct Preset {
    float length_ms;
    float decay_per_second;
    double normal_hz;
    double accent_hz;
    float normal_amplitude;
};

Preset preset_of(ClickSound sound) {
    switch (sound) {
        case ClickSound::Beep: return {40.0f, 60.0f, 1000.0, 1500.0, 0.6f};
        case ClickSound::Wood: return {25.0f, 150.0f, 1800.0, 2400.0, 0.6f};
        case ClickSound::Tick: return {6.0f, 600.0f, 0.0, 0.0, 0.6f};
        case ClickSound::FullRange: return {20.0f, 0.0f, 0.0, 0.0, 1.0f};
    }
    return {40.0f, 60.0f, 1000.0, 1500.0, 0.6f};
}

// Converting a negative, NaN or too large float to an integer is undefined, so these are caught
// first; the negated test also catches NaN.
std::uint64_t to_count(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

}  // namespace

std::vector<float> synthesize_click(ClickSound sound, double pitch, double accent_pitch, bool accent,
                                    std::uint32_t sample_rate) {
    const Preset preset = preset_of(sound);
    const float rate = static_cast<float>(sample_rate);
    const float two_pi = 6.2831855f;

    const double wanted = accent ? accent_pitch : pitch;
    // A pitch of 0 for a Wood accent gives 2400 Hz; a pitch of 50 is raised to 100 by the clamp
    // below.
    double hz = wanted > 0.0 ? wanted : (accent ? preset.accent_hz : preset.normal_hz);
    hz = std::min(std::max(hz, 100.0), 8000.0);
    const float omega = static_cast<float>(hz) * two_pi;

    // Beep at 48000 Hz gives 1920 samples with fades of 24. A rate of 0 gives no samples, so the
    // loop never divides by it.
    const std::uint64_t t = to_count(preset.length_ms / 1000.0f * rate);
    const float edge = std::max(0.0005f * rate, 1.0f);
    const float amplitude = accent ? 1.0f : preset.normal_amplitude;

    // The sweep's instantaneous frequency rises from 20 Hz to `top` over the click's 20 ms.
    const float top = std::min(0.45f * rate, 20000.0f);
    const float sweep_h = top - 20.0f;
    // Twice the sweep time, because phase is the integral of frequency. The 20 ms must match
    // FullRange's length_ms, or the sweep ends at another frequency than `top`.
    const float sweep_d = 2.0f * (20.0f / 1000.0f);

    std::uint32_t noise = accent ? 2654435769u : 625341585u;

    std::vector<float> out;
    out.reserve(t);
    for (std::uint64_t i = 0; i < t; ++i) {
        const float tau = static_cast<float>(i) / rate;
        const float decay = std::exp(-tau * preset.decay_per_second);
        const float rise = std::min(static_cast<float>(i + 1) / edge, 1.0f);
        // The last sample has t - i = 1, so the fade out mirrors the fade in.
        const float fall = std::min(static_cast<float>(t - i) / edge, 1.0f);
        float wave = 0.0f;
        switch (sound) {
            case ClickSound::Beep:
            case ClickSound::Wood: wave = std::sin(omega * tau); break;
            case ClickSound::FullRange: wave = std::sin(two_pi * (sweep_h * tau * tau / sweep_d + tau * 20.0f)); break;
            case ClickSound::Tick:
                noise = noise * 1664525u + 1013904223u;
                // The upper 24 bits fit a float exactly and are scaled to the range from -1 up to,
                // but not including, 1.
                wave = static_cast<float>(noise >> 8) * 1.1920929e-7f - 1.0f;  // 2^-23
                break;
        }
        out.push_back(decay * rise * fall * wave * amplitude);
    }
    return out;
}

}  // namespace tolvane::engine::playback
