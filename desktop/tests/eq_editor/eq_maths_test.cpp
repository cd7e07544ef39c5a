/*
 * Checks the editor's arithmetic with plain values, without a renderer or store. The path tests
 * turn an equaliser and a graph size into path text and pick single points out of it; the others
 * cover the axes and their inverses, the repair of bands, the parsing of texts, and the wheel and
 * drag rules. On the usual 800 x 300 graph a curve has 161 points 5 px apart, point 80 lies at
 * 632.455 Hz, 0 dB is at y = 150 and the edges are at +-18 dB. The wheel keeps no state of its
 * own: the caller passes the collected travel back in.
 */
#include "ui/components/eq_editor/eq_maths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

using namespace tolvane::ui::components::eq_editor;

Band band(BandType type, float freq = 1000, float gain = 0, float q = 1, std::uint8_t slope = 12,
          CutKind cut = CutKind::Butterworth) {
    // Designated initialisers must follow the member order of Band, where cut comes before slope;
    // the parameters have them the other way round.
    return {.type = type, .freq = freq, .gain = gain, .q = q, .cut = cut, .slope = slope};
}

// The n-th point ("x y") of a path text.
std::string point(const std::string& path, int n) {
    std::size_t at = 0;
    // Each round lands one past a command letter. In "M0.0 150.0L5.0 150.0" with n = 1 it stops at
    // 1, then 11. The path must hold point n, because npos + 1 wraps to 0 and the search would
    // start over. For the last point the length runs past the end and substr cuts it there.
    for (int i = 0; i <= n; ++i) at = path.find_first_of("ML", at) + 1;
    return path.substr(at, path.find_first_of("ML", at) - at);
}

TEST(EqMaths, FlatCurveGolden) {
    const ResponsePaths paths = response_paths(Equalizer{}, 800, 300);
    std::string expected;
    for (int i = 0; i <= 160; ++i) expected += (i == 0 ? "M" : "L") + std::to_string(5 * i) + ".0 150.0";
    EXPECT_EQ(paths.curve, expected);
    EXPECT_TRUE(paths.bands.empty());
}

// Every point written as printf's "%.1f" writes it, ties included (940 px puts x on eighths).
TEST(EqMaths, CurveNumbersReadAsPrintfWritesThem) {
    Equalizer eq;
    eq.band = {band(BandType::Peak, 300, 7.3f, 2), band(BandType::HighShelf, 4000, -5.1f, 0.707f)};
    const ResponsePaths paths = response_paths(eq, 940, 417);
    const std::string& curve = paths.curve;
    std::size_t at = 0;
    int checked = 0;
    while (at < curve.size()) {
        const std::size_t next = curve.find_first_of("ML", at + 1);
        const std::string pt = curve.substr(at + 1, (next == std::string::npos ? curve.size() : next) - at - 1);
        const double x = std::stod(pt.substr(0, pt.find(' ')));
        char expected[32];
        // Points are 940 / 160 = 5.875 px apart, so point 2 lies at 11.75, an exact tie between
        // two tenths.
        std::snprintf(expected, sizeof expected, "%.1f", 940.0 * checked / 160);
        EXPECT_EQ(pt.substr(0, pt.find(' ')), expected) << checked;
        EXPECT_GE(x, 0);
        ++checked;
        at = next == std::string::npos ? curve.size() : next;
    }
    // Without the count, a path that broke off early would pass the loop.
    EXPECT_EQ(checked, 161);
}

TEST(EqMaths, CurvesEmptyWithoutSize) {
    Equalizer eq;
    eq.band = {band(BandType::Peak, 1000, 6)};
    for (auto [w, h] : {std::pair{0.0f, 300.0f}, {800.0f, 0.0f}, {-1.0f, 10.0f}}) {
        const ResponsePaths paths = response_paths(eq, w, h);
        EXPECT_EQ(paths.curve, "") << w << "x" << h;
        // There is one entry per band even when nothing can be drawn, so indexing by band still
        // works.
        ASSERT_EQ(paths.bands.size(), 1u);
        EXPECT_EQ(paths.bands[0], "");
    }
}

TEST(EqMaths, BypassDrawsFlatSumButEachBand) {
    Equalizer eq;
    eq.enabled = false;
    eq.band = {band(BandType::Peak, 632.455f, 12)};
    const ResponsePaths paths = response_paths(eq, 800, 300);
    EXPECT_EQ(point(paths.curve, 80), "400.0 150.0");
    // +12 dB at the band's centre, the middle of the graph: y = 150 - 12/18 * 150.
    EXPECT_EQ(point(paths.bands[0], 80), "400.0 50.0");
}

TEST(EqMaths, BigBoostClipsAtTopAndBypassedBandLeavesSum) {
    Equalizer eq;
    eq.band = {band(BandType::Peak, 632.455f, 24), band(BandType::Peak, 632.455f, -6)};
    eq.band[1].enabled = false;
    const ResponsePaths paths = response_paths(eq, 800, 300);
    // +24 dB would lie at 150 - 24/18 * 150 = -50, above the graph, and is held at 0.
    EXPECT_EQ(point(paths.curve, 80), "400.0 0.0");
    // A bypassed band still has its own curve, here at 150 + 6/18 * 150 = 200.
    EXPECT_EQ(point(paths.bands[1], 80), "400.0 200.0");
}

TEST(EqMaths, SumHoldsOnlyTheBandsTheMixerDesigns) {
    Equalizer eq;
    for (int i = 0; i < 9; ++i) eq.band.push_back(band(BandType::Peak, 20000, 0));
    eq.band.push_back(band(BandType::Peak, 632.455f, 12));  // beyond what is designed: inaudible
    const ResponsePaths paths = response_paths(eq, 800, 300);
    // The nine bands before it are flat, so the tenth would lift the sum to 50 if it counted.
    EXPECT_EQ(point(paths.curve, 80), "400.0 150.0");
    EXPECT_EQ(point(paths.bands[9], 80), "400.0 50.0");
}

TEST(EqMaths, Axes) {
    EXPECT_FLOAT_EQ(freq_x(20, 800), 0);
    EXPECT_NEAR(freq_x(20000, 800), 800, 1e-3);
    EXPECT_FLOAT_EQ(gain_y(0, 300), 150);
    EXPECT_FLOAT_EQ(gain_y(24, 300), 0);
    EXPECT_FLOAT_EQ(gain_y(-30, 300), 300);
    EXPECT_NEAR(freq_at(400, 800), 632.456, 1e-3);
    EXPECT_FLOAT_EQ(freq_at(-50, 800), 20);
    EXPECT_FLOAT_EQ(freq_at(900, 800), 20000);
    // A graph without width gives the lowest frequency instead of dividing by zero.
    EXPECT_FLOAT_EQ(freq_at(10, 0), 20);
    EXPECT_FLOAT_EQ(gain_at(150, 300), 0);
    EXPECT_FLOAT_EQ(gain_at(-40, 300), 18);
    EXPECT_FLOAT_EQ(gain_at(400, 300), -18);
    EXPECT_EQ(attr_number(9.0f), "9");
    EXPECT_EQ(attr_number(0.1f), "0.1");
    // Small values are written out in full, without an exponent.
    EXPECT_EQ(attr_number(1e-7f), "0.0000001");
}

TEST(EqMaths, FrequencyStepTable) {
    // The cases fit 5 % of the frequency, rounded to whole hertz and at least 1: 30 Hz gives 1.5
    // and so 2, 25 Hz gives 1.25 and so 1.
    const std::pair<float, double> cases[] = {{1000, 50}, {20, 1}, {25, 1}, {30, 2}, {20000, 1000}, {10, 1}};
    for (auto [freq, step] : cases) EXPECT_EQ(frequency_step(freq), step) << freq;
}

TEST(EqMaths, GridLabels) {
    std::string freq, gain;
    for (const auto& g : frequency_grid) freq += std::string(g.text) + " ";
    for (const auto& g : gain_grid) gain += std::string(g.text) + " ";
    EXPECT_EQ(freq, "20 50 100 200 500 1k 2k 5k 10k 20k ");
    EXPECT_EQ(gain, "-12 -6 +0 +6 +12 ");
}

TEST(EqMaths, NormalisationClampsAndRepairs) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Band in;
        float freq, gain, q;
        std::uint8_t slope;
    };
    // A slope the band's cut does not offer becomes 12: 18 with Linkwitz-Riley, or 7 anywhere.
    // Tilt ignores its cut kind and so keeps 6.
    const Case cases[] = {
        {band(BandType::Peak, 5, 30, 0), 20, 24, 0.1f, 12},
        {band(BandType::Peak, 30000, -30, 20), 20000, -24, 10, 12},
        {band(BandType::Peak, nan, nan, nan), 1000, 0, 1, 12},  // no NaN reaches the store
        {band(BandType::LowCut, 100, 0, 1, 18, CutKind::LinkwitzRiley), 100, 0, 1, 12},
        {band(BandType::LowCut, 100, 0, 1, 18), 100, 0, 1, 18},
        {band(BandType::Tilt, 100, 0, 1, 6, CutKind::LinkwitzRiley), 100, 0, 1, 6},
        {band(BandType::HighCut, 100, 0, 1, 7), 100, 0, 1, 12},
    };
    for (const Case& c : cases) {
        const Band out = normalised(c.in);
        EXPECT_EQ(out.freq, c.freq);
        EXPECT_EQ(out.gain, c.gain);
        EXPECT_FLOAT_EQ(out.q, c.q);
        EXPECT_EQ(out.slope, c.slope) << int(c.in.slope);
    }
}

TEST(EqMaths, TypeChangeAndTexts) {
    EXPECT_FLOAT_EQ(with_type(band(BandType::Peak), BandType::LowShelf).q, 0.707f);
    EXPECT_FLOAT_EQ(with_type(band(BandType::LowShelf, 1000, 0, 0.707f), BandType::LowCut).q, 0.707f);
    // A Q set by hand is dropped too: 3 becomes the 1 of a notch.
    EXPECT_FLOAT_EQ(with_type(band(BandType::HighShelf, 1000, 0, 3), BandType::Notch).q, 1.0f);
    EXPECT_EQ(band_type_from("HighShelf"), BandType::HighShelf);
    EXPECT_EQ(band_type_from("peak"), std::nullopt);
    EXPECT_EQ(cut_from("LinkwitzRiley"), CutKind::LinkwitzRiley);
    EXPECT_EQ(cut_from("LR"), std::nullopt);
    const std::pair<const char*, std::optional<std::uint8_t>> slopes[] = {
        {"12", 12}, {"+24", 24}, {"255", 255}, {"256", std::nullopt}, {"-6", std::nullopt},
        {"", std::nullopt}, {"++6", std::nullopt}, {"6 ", std::nullopt}};
    // The whole text must be a number that fits eight bits, with at most one plus sign. Whether a
    // filter offers that slope is not asked here, so 255 passes; normalised deals with it.
    for (auto [text, value] : slopes) EXPECT_EQ(slope_from(text), value) << text;
}

TEST(EqMaths, WheelOnQAndSlopes) {
    EXPECT_NEAR(wheel_band(band(BandType::Peak), wheel_pixels(1, 2), 0).band->q, std::pow(1.02, -25), 1e-6);
    EXPECT_FLOAT_EQ(wheel_band(band(BandType::Notch, 1000, 0, 9.9f), -100, 0).band->q, 10);
    EXPECT_EQ(wheel_pixels(3, 1), 60);
    EXPECT_EQ(wheel_pixels(7, 0), 7);

    // Butterworth LowCut at 12: -60 px (up) steps to 18, again to 24, and stays there.
    Band cut = band(BandType::LowCut);
    std::string steps;
    double accum = 0;
    for (int turn = 0; turn < 8; ++turn) {
        const WheelOutcome out = wheel_band(cut, -30, accum);
        // Carrying the travel on is what makes two turns of 30 px add up to one step; after a step
        // the count starts again.
        accum = out.accum;
        if (out.band) cut = *out.band;
        steps += std::to_string(cut.slope) + (out.band ? "! " : " ");
    }
    // At the end of the list a full 60 px still returns a band, unchanged at 24.
    EXPECT_EQ(steps, "12 18! 18 24! 24 24! 24 24! ");
    // Linkwitz-Riley runs between 12 and 24; down steps back.
    Band lr = band(BandType::HighCut, 1000, 0, 1, 12, CutKind::LinkwitzRiley);
    // Linkwitz-Riley has no 18, so one step goes straight from 12 to 24.
    EXPECT_EQ(wheel_band(lr, -60, 0).band->slope, 24);
    EXPECT_EQ(wheel_band(lr, 60, 0).band->slope, 12);
    // Tilt uses the full list even with a Linkwitz-Riley cut.
    EXPECT_EQ(wheel_band(band(BandType::Tilt, 1000, 0, 1, 12, CutKind::LinkwitzRiley), -60, 0).band->slope, 18);
}

TEST(EqMaths, DragThreshold) {
    // Two pixels on both axes do not pass, while three on a single axis do, in either direction.
    EXPECT_FALSE(drag_passes({100, 100}, 102, 98));
    EXPECT_TRUE(drag_passes({100, 100}, 103, 100));
    EXPECT_TRUE(drag_passes({100, 100}, 100, 97));
}

}  // namespace
