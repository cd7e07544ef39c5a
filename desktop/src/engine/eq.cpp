/*
 * Turns equaliser settings into single-precision biquad coefficients. build_eq_chain walks the
 * bands in order, band_biquads limits each band's values and picks a design, and the small helpers
 * return sections already divided by a0. Sections are appended to one chain, so their order
 * follows the band list. The chain holds coefficients only, not the filters' running state.
 */
#include "engine/eq.hpp"

#include <algorithm>
#include <cmath>

namespace tolvane::engine {
namespace {

// Written as the 32-bit values the designs are defined with.
constexpr float two_pi = 6.2831855f;
constexpr float pi = 3.1415927f;

constexpr float min_freq = 20.0f;
constexpr float max_freq = 20000.0f;
constexpr float max_gain_db = 24.0f;
constexpr float min_q = 0.1f;
constexpr float max_q = 10.0f;

EqSection normalised(float b0, float b1, float b2, float a0, float a1, float a2) noexcept {
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// Cookbook shelves; `shelf` is the 2*sqrt(A)*alpha term.
EqSection low_shelf(float w0, float gain_db, float shelf_alpha) noexcept {
    // Dividing by 40 gives the square root of the linear gain, because the shelf's full gain is a
    // squared: +12 dB gives a = 1.995 and a gain of 3.98.
    const float a = std::pow(10.0f, gain_db / 40.0f);
    const float c = std::cos(w0);
    const float s = 2.0f * std::sqrt(a) * shelf_alpha;
    return normalised(a * ((a + 1) - (a - 1) * c + s), 2 * a * ((a - 1) - (a + 1) * c), a * ((a + 1) - (a - 1) * c - s),
                      (a + 1) + (a - 1) * c + s, -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - s);
}

// The low shelf mirrored in frequency: the cosine changes sign, and so do the middle coefficients
// b1 and a1.
EqSection high_shelf(float w0, float gain_db, float shelf_alpha) noexcept {
    const float a = std::pow(10.0f, gain_db / 40.0f);
    const float c = std::cos(w0);
    const float s = 2.0f * std::sqrt(a) * shelf_alpha;
    return normalised(a * ((a + 1) + (a - 1) * c + s), -2 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - s),
                      (a + 1) - (a - 1) * c + s, 2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - s);
}

EqSection peak(float w0, float gain_db, float q) noexcept {
    const float a = std::pow(10.0f, gain_db / 40.0f);
    const float alpha = std::sin(w0) / (2.0f * q);
    const float c = std::cos(w0);
    // At 0 dB a is 1, so numerator and denominator match and the band passes sound unchanged.
    return normalised(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

EqSection notch(float w0, float q) noexcept {
    const float alpha = std::sin(w0) / (2.0f * q);
    const float c = std::cos(w0);
    // The numerator is zero exactly at w0, so q sets only the width of the notch.
    return normalised(1, -2 * c, 1, 1 + alpha, -2 * c, 1 - alpha);
}

EqSection pass_biquad(float w0, float q, bool high_pass) noexcept {
    const float alpha = std::sin(w0) / (2.0f * q);
    const float c = std::cos(w0);
    const float b0 = high_pass ? (1 + c) / 2 : (1 - c) / 2;
    const float b1 = high_pass ? -(1 + c) : 1 - c;
    return normalised(b0, b1, b0, 1 + alpha, -2 * c, 1 - alpha);
}

// Takes the place of 2*q in the shelf's alpha; 1.414 corresponds to a q of 0.707 and also serves
// slopes not listed.
float tilt_divisor(std::uint8_t slope) noexcept {
    switch (slope) {
        case 6: return 1.0f;
        case 18: return 2.0f;
        case 24: return 2.82f;
        default: return 1.414f;
    }
}

// Whole-number division rounds down and the result stays in 1..4: 12 gives 2, 17 gives 2, 48 gives
// 4.
std::uint32_t cut_order(std::uint8_t slope) noexcept { return slope < 6 ? 1u : std::min<std::uint32_t>(slope / 6u, 4u); }

}  // namespace

void butterworth_sections(float f, float fs, std::uint32_t order, bool high_pass, EqChain& chain) noexcept {
    if (order % 2 == 1) {
        // The tangent is the bilinear transform's frequency warping, which puts the -3 dB point of
        // the first-order section at f.
        const float c = std::tan(pi * f / fs);
        const float e = 1.0f / (c + 1.0f);
        chain.push(high_pass ? EqSection{e, -e, 0.0f, (c - 1) * e, 0.0f} : EqSection{c * e, c * e, 0.0f, (c - 1) * e, 0.0f});
    }
    const float w0 = two_pi * f / fs;
    const float n = static_cast<float>(order);
    // Order 2 gives a q of 0.707. Order 4 needs two different sections, with q 0.541 here and
    // 1.307 below.
    if (order >= 2) chain.push(pass_biquad(w0, 1.0f / (2.0f * std::cos(pi / (2.0f * n))), high_pass));
    if (order / 2 >= 2) chain.push(pass_biquad(w0, 1.0f / (2.0f * std::cos(3.0f * pi / (2.0f * n))), high_pass));
}

void band_biquads(const Band& band, float fs, EqChain& chain) noexcept {
    // Must precede the clamps, which let NaN through; infinite values are simply limited.
    if (std::isnan(band.freq) || std::isnan(band.gain) || std::isnan(band.q)) return;
    // A sample rate that is not a positive number would give NaN coefficients, which silence
    // everything after them in the real-time path.
    if (!(fs > 0.0f) || !std::isfinite(fs)) return;
    // Keeps f below half the sample rate: 44100 gives 19845, 48000 gives 20000. The outer max
    // keeps the upper limit from falling under min_freq, which std::clamp does not allow.
    const float upper = std::max(min_freq, std::min(0.45f * fs, max_freq));
    const float f = std::clamp(band.freq, min_freq, upper);
    const float g = std::clamp(band.gain, -max_gain_db, max_gain_db);
    const float q = std::clamp(band.q, min_q, max_q);
    const float w0 = two_pi * f / fs;

    switch (band.type) {
        case BandType::Peak: chain.push(peak(w0, g, q)); break;
        case BandType::LowShelf: chain.push(low_shelf(w0, g, std::sin(w0) / (2.0f * q))); break;
        case BandType::HighShelf: chain.push(high_shelf(w0, g, std::sin(w0) / (2.0f * q))); break;
        case BandType::Notch: chain.push(notch(w0, q)); break;
        case BandType::Tilt: {
            // The shelf term 2*sqrt(A)*sin(w0)/h, written through the shelf's alpha.
            const float alpha = std::sin(w0) / tilt_divisor(band.slope);
            // Opposite gains pivot the response around f: a gain of 6 lowers the bass by 6 dB and
            // raises the treble by 6 dB.
            chain.push(low_shelf(w0, -g, alpha));
            chain.push(high_shelf(w0, g, alpha));
            break;
        }
        case BandType::LowCut:
        case BandType::HighCut: {
            const bool high_pass = band.type == BandType::LowCut;
            const std::uint32_t order = cut_order(band.slope);
            if (band.cut == CutKind::Butterworth) {
                butterworth_sections(f, fs, order, high_pass, chain);
            } else {
                // A Linkwitz-Riley filter is the same Butterworth filter applied twice: order 4
                // becomes two second-order passes, order 2 two first-order ones. Each is 3 dB down
                // at f, so together they are 6 dB down.
                const std::uint32_t half = order == 4 ? 2u : 1u;
                butterworth_sections(f, fs, half, high_pass, chain);
                butterworth_sections(f, fs, half, high_pass, chain);
            }
            break;
        }
    }
}

EqChain build_eq_chain(const Equalizer& eq, float fs) noexcept {
    EqChain chain;
    if (!eq.enabled) return chain;
    std::size_t designed = 0;
    for (const Band& band : eq.band) {
        if (!band.enabled) continue;
        // The ninth enabled band ends the loop. A band adds at most two sections, so eight fit the
        // 16 slots and push drops nothing. A band skipped for NaN still uses up one of the eight.
        if (designed++ == max_designed_bands) break;
        band_biquads(band, fs, chain);
    }
    return chain;
}

bool eq_in_use(const Equalizer& eq) noexcept {
    // Looks only at the switches: an enabled peak at 0 dB counts as in use, an empty band list
    // does not.
    return eq.enabled && std::any_of(eq.band.begin(), eq.band.end(), [](const Band& b) { return b.enabled; });
}

}  // namespace tolvane::engine
