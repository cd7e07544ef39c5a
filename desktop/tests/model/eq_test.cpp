// Equaliser designs checked by their frequency response against the textbook values.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

#include "engine/eq.hpp"

namespace tolvane::engine {
namespace {

constexpr float fs = 48000.0f;

// Gain of the chain in dB at frequency f.
double response_db(const EqChain& chain, double f, double rate = fs) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / rate);  // z^-1
    std::complex<double> h = 1.0;
    for (std::uint32_t i = 0; i < chain.count; ++i) {
        const EqSection& s = chain.sections[i];
        const double b0 = s.b0, b1 = s.b1, b2 = s.b2, a1 = s.a1, a2 = s.a2;
        h *= (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
    }
    return 20.0 * std::log10(std::abs(h));
}

EqChain chain_of(const Band& band, float rate = fs) {
    Equalizer eq;
    eq.band = {band};
    return build_eq_chain(eq, rate);
}

Band band(BandType type, float freq, float gain = 0.0f, float q = 1.0f) {
    return {.type = type, .freq = freq, .gain = gain, .q = q};
}

Band cut(BandType type, float freq, std::uint8_t slope, CutKind kind = CutKind::Butterworth) {
    Band b = band(type, freq);
    b.slope = slope;
    b.cut = kind;
    return b;
}

TEST(EqDesign, EmptyChains) {
    Equalizer off;
    off.enabled = false;
    off.band = {band(BandType::Peak, 1000, 6)};
    EXPECT_EQ(build_eq_chain(off, fs).count, 0u);

    Equalizer disabled_bands;
    disabled_bands.band = {band(BandType::Peak, 1000, 6)};
    disabled_bands.band[0].enabled = false;
    const EqChain empty = build_eq_chain(disabled_bands, fs);
    EXPECT_EQ(empty.count, 0u);
    for (const EqSection& s : empty.sections) EXPECT_EQ(s, EqSection{});  // identity sections

    // A band with a NaN value adds nothing; the others still apply.
    Equalizer with_nan;
    with_nan.band = {band(BandType::Peak, 1000, 6, std::numeric_limits<float>::quiet_NaN()),
                     band(BandType::Peak, 1000, 6)};
    EXPECT_EQ(build_eq_chain(with_nan, fs).count, 1u);
}

TEST(EqDesign, ResponsesOfEachShape) {
    // Peak: +6 dB at its frequency, flat far away.
    const EqChain peak = chain_of(band(BandType::Peak, 1000, 6, 2));
    EXPECT_NEAR(response_db(peak, 1000), 6.0, 0.01);
    EXPECT_NEAR(response_db(peak, 20), 0.0, 0.05);
    EXPECT_NEAR(response_db(peak, 20000), 0.0, 0.1);

    // Shelves: the full gain on their side, flat on the other, half way at the corner.
    const EqChain low = chain_of(band(BandType::LowShelf, 200, -9, 0.7071f));
    EXPECT_NEAR(response_db(low, 5), -9.0, 0.05);
    EXPECT_NEAR(response_db(low, 200), -4.5, 0.05);
    EXPECT_NEAR(response_db(low, 15000), 0.0, 0.05);
    const EqChain high = chain_of(band(BandType::HighShelf, 5000, 12, 0.7071f));
    EXPECT_NEAR(response_db(high, 23900), 12.0, 0.1);
    EXPECT_NEAR(response_db(high, 5000), 6.0, 0.05);
    EXPECT_NEAR(response_db(high, 20), 0.0, 0.05);

    // Notch: deep at its frequency whatever the gain, flat elsewhere.
    const EqChain notch = chain_of(band(BandType::Notch, 1000, 12, 4));
    EXPECT_LT(response_db(notch, 1000), -60.0);
    EXPECT_NEAR(response_db(notch, 100), 0.0, 0.05);

    // Tilt +6 dB: -6 dB low shelf and +6 dB high shelf at the same frequency.
    Band tilt = band(BandType::Tilt, 1000, 6);
    const EqChain tilted = chain_of(tilt);
    ASSERT_EQ(tilted.count, 2u);
    EXPECT_NEAR(response_db(tilted, 5), -6.0, 0.1);
    EXPECT_NEAR(response_db(tilted, 23000), 6.0, 0.1);
    EXPECT_NEAR(response_db(tilted, 1000), 0.0, 0.05);
}

TEST(EqDesign, ButterworthAndLinkwitzRileyCuts) {
    // Butterworth of orders 1, 2 and 4: -3 dB at the corner, passband flat, stopband falling
    // at least 6 dB per octave per order.
    for (const std::uint8_t slope : {6, 12, 24}) {
        const int order = slope / 6;
        const EqChain high_pass = chain_of(cut(BandType::LowCut, 1000, slope));
        EXPECT_NEAR(response_db(high_pass, 1000), -3.01, 0.02) << int(slope);
        EXPECT_NEAR(response_db(high_pass, 20000), 0.0, 0.1) << int(slope);
        EXPECT_LT(response_db(high_pass, 250), -12.0 * order + 0.5) << int(slope);
        const EqChain low_pass = chain_of(cut(BandType::HighCut, 1000, slope));
        EXPECT_NEAR(response_db(low_pass, 1000), -3.01, 0.02) << int(slope);
        EXPECT_NEAR(response_db(low_pass, 10), 0.0, 0.01) << int(slope);
        EXPECT_LT(response_db(low_pass, 4000), -12.0 * order + 0.5) << int(slope);
    }
    // Order 3 is a first-order section and one biquad with Q 0.5774 (not the textbook 1.0):
    // 1/Q = sqrt(3) at the corner, so -3.01 - 4.77 dB.
    EXPECT_NEAR(response_db(chain_of(cut(BandType::HighCut, 1000, 18)), 1000), -3.01 - 4.77, 0.03);

    // Steeper slopes are order 4: two biquads with Q 0.5412 and 1.3066.
    const EqChain steep = chain_of(cut(BandType::LowCut, 1000, 48));
    EXPECT_EQ(steep.count, 2u);
    EXPECT_EQ(steep.sections, chain_of(cut(BandType::LowCut, 1000, 24)).sections);

    // Linkwitz-Riley: -6 dB at the corner; slope 24 is two second-order sections, slopes
    // below it two identical first-order ones.
    const EqChain lr24 = chain_of(cut(BandType::LowCut, 1000, 24, CutKind::LinkwitzRiley));
    EXPECT_EQ(lr24.count, 2u);
    EXPECT_NEAR(response_db(lr24, 1000), -6.02, 0.02);
    EXPECT_LT(response_db(lr24, 250), -47.5);
    const EqChain lr12 = chain_of(cut(BandType::HighCut, 1000, 12, CutKind::LinkwitzRiley));
    ASSERT_EQ(lr12.count, 2u);
    EXPECT_EQ(lr12.sections[0], lr12.sections[1]);
    EXPECT_EQ(lr12.sections[0].b2, 0.0f);
    EXPECT_NEAR(response_db(lr12, 1000), -6.02, 0.02);
    EXPECT_EQ(chain_of(cut(BandType::HighCut, 1000, 6, CutKind::LinkwitzRiley)).sections, lr12.sections);
    // Below 6 dB per octave: order 1.
    EXPECT_EQ(chain_of(cut(BandType::HighCut, 1000, 3)).sections, chain_of(cut(BandType::HighCut, 1000, 6)).sections);
}

TEST(EqDesign, ClampsFrequencyGainAndQ) {
    // Frequency: at most 0.45 fs and 20 kHz, at least 20 Hz.
    EXPECT_NEAR(response_db(chain_of(band(BandType::Peak, 30000, 6, 4)), 20000), 6.0, 0.01);
    EXPECT_NEAR(response_db(chain_of(band(BandType::Peak, 20000, 6, 4), 32000), 14400, 32000), 6.0, 0.01);
    EXPECT_EQ(chain_of(band(BandType::Peak, 5, 6, 4)).sections, chain_of(band(BandType::Peak, 20, 6, 4)).sections);
    EXPECT_EQ(chain_of(band(BandType::Peak, 30000, 6, 4)).sections, chain_of(band(BandType::Peak, 20000, 6, 4)).sections);

    // Gain: +-24 dB.
    EXPECT_NEAR(response_db(chain_of(band(BandType::Peak, 1000, 30, 2)), 1000), 24.0, 0.01);
    EXPECT_NEAR(response_db(chain_of(band(BandType::Peak, 1000, -40, 2)), 1000), -24.0, 0.01);

    // Q: 0.1..10 (same design as the limit itself).
    EXPECT_EQ(chain_of(band(BandType::Peak, 1000, 6, 0.01f)).sections, chain_of(band(BandType::Peak, 1000, 6, 0.1f)).sections);
    EXPECT_EQ(chain_of(band(BandType::Peak, 1000, 6, 50)).sections, chain_of(band(BandType::Peak, 1000, 6, 10)).sections);

    // A sample rate that is not a positive number designs nothing rather than NaN filters.
    EXPECT_EQ(chain_of(band(BandType::Peak, 1000, 6), 0.0f).count, 0u);
    EXPECT_EQ(chain_of(band(BandType::Peak, 1000, 6), std::numeric_limits<float>::quiet_NaN()).count, 0u);
}

TEST(EqDesign, FirstEightEnabledBandsFitTheSlots) {
    Equalizer eq;
    for (int i = 0; i < 9; ++i) eq.band.push_back(band(BandType::Peak, 100.0f * float(i + 1), 3));
    eq.band.insert(eq.band.begin() + 2, band(BandType::Peak, 50, 3));
    eq.band[2].enabled = false;  // a disabled band does not count
    EXPECT_EQ(build_eq_chain(eq, fs).count, 8u);
    Equalizer first_eight = eq;
    first_eight.band.pop_back();  // the ninth enabled band is left out
    EXPECT_EQ(build_eq_chain(eq, fs).sections, build_eq_chain(first_eight, fs).sections);

    // Eight two-section bands fill all sixteen slots; a full chain takes no more.
    Equalizer tilts;
    tilts.band.assign(8, band(BandType::Tilt, 1000, 3));
    EqChain full = build_eq_chain(tilts, fs);
    EXPECT_EQ(full.count, 16u);
    const EqChain before = full;
    band_biquads(band(BandType::Peak, 1000, 6), fs, full);
    EXPECT_EQ(full.count, 16u);
    EXPECT_EQ(full.sections, before.sections);

    // A two-section band on a chain with one free slot keeps its first section only.
    EqChain nearly;
    for (int i = 0; i < 15; ++i) nearly.push(EqSection{});
    band_biquads(band(BandType::Tilt, 1000, 6), fs, nearly);
    EXPECT_EQ(nearly.count, 16u);
}

}  // namespace
}  // namespace tolvane::engine
